#!/usr/bin/env python3
"""The monitor window as a user sees it: the program in a tmux pane (80x25)
against the simulator. The live position appears, the satellite table
fills after a cycle, an almanac load runs through its status texts a
minute after the start, and after Alt-X the initialization data file holds
the 32 pages with the three flags.
  monitor_e2e.py BUILD_DIR PROGRAM EDITION
"""
import os
import re
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from term_harness import EndToEnd, read_text  # noqa: E402

LATITUDE = re.compile(r"33°(29|30)\.[0-9]{4}' South  ")


def main(build, program, edition):
    with EndToEnd("monitor_e2e", build) as run:
        sim_edition = ["--edition", "106"] if edition == "106" else []
        run.simulator(*sim_edition, "--start", "warm", "--warm-fix-delay", "1", "--lat", "-33.5",
                      "--lon", "151.25", "--alt", "100", "--speed", "10", "--answer-delay", "250",
                      "--transcript", run.path("transcript.txt"))
        run.check(os.path.lexists(run.path("gps")), "the simulator did not start")
        pane = run.monitor(program, "-i", run.path("gpsinit.dat"))
        title = run.layout["window"].text

        run.check(pane.wait_for(title, 15), "no monitor window")
        # A first start creates the configuration file and says so in a box.
        run.check(pane.wait_for("Does Not Exist", 15), "no notice of the new configuration file")
        pane.keys("Enter")
        run.check(pane.wait_gone("Does Not Exist", 5), "the configuration notice did not close")
        run.check(pane.wait(lambda: LATITUDE.fullmatch(pane.field("latitude")), 15), "no latitude")
        run.check(pane.field("altitude")[:6] != " " * 6, "no altitude")
        run.check("  MPH  " in pane.field("speed"), "no speed")

        # The first satellite cycle ends with the table drawn.
        run.check(pane.wait(lambda: re.fullmatch(r"#[ 0-9][0-9]", pane.field("satellite_1.number")), 20),
                  "the satellite table did not fill")
        run.check(pane.field("satellite_1.elevation").endswith("°"), "no elevation in the first entry")

        # A minute after the start the almanac load runs: the simulator's
        # transcript keeps every page it was asked for, the pane's log every
        # text drawn in the status area (each stands only while its request
        # waits, a quarter second, and from the second page on only the
        # page's number is redrawn).
        transcript = lambda: read_text(run.path("transcript.txt"))  # noqa: E731
        run.details = lambda: "--- page requests:\n" + "\n".join(
            [line for line in transcript().splitlines() if " RX 38 " in line][-5:])
        run.check(pane.wait(lambda: re.search(r" RX 38 page .* type=5 ", transcript()), 90),
                  "the load did not reach the health page")
        asked = [tuple(map(int, m)) for m in
                 re.findall(r" RX 38 page len=3 op=1 type=(\d+) sv=(\d+)", transcript())]
        before = asked[:asked.index((5, 0))] if (5, 0) in asked else []
        run.check({sv for t, sv in before if t == 2} == set(range(1, 33)),
                  "the load did not ask for every almanac page before the health page")
        run.check(pane.wait_written(b"Health Page Requested", 5), "no health page text in the status area")
        run.check(b"Alm Page # 1 Requested" in pane.written(), "no page request text in the status area")
        if edition == "106":
            run.check(pane.wait(lambda: pane.field("almanac_status") == "Almanac Load Completed ", 10),
                      "no completion text")
        else:
            run.check(pane.wait(lambda: pane.field("almanac_status") == " " * 23, 10),
                      "the status area was not blanked")
            run.check(pane.field("almanac_state") == "Almanac OK    ", "no almanac state")

        pane.keys("M-x")
        run.check(pane.wait_for("EXITED rc=0", 15), "Alt-X did not end the program with 0")
        with open(run.path("gpsinit.dat"), "rb") as f:
            d = f.read()
        mask = struct.unpack_from("<I", d, 2472)[0] if len(d) >= 2476 else 0
        flags = list(d[2476:2479])
        pages = [len(d) > k * 70 + 2 and d[k * 70 + 1] == 2 and d[k * 70 + 2] == k + 1 for k in range(32)]
        print("mask %08X flags %s" % (mask, flags))
        run.check(len(d) == 2500 and mask == 0xFFFFFFFF and flags == [1, 1, 1] and all(pages),
                  "the stored almanac is incomplete")
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
