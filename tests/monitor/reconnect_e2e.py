#!/usr/bin/env python3
"""A sensor that goes away and comes back, as a user sees it: the program in
a tmux pane (80x25) logging every second against a simulator that hangs
up after 10 seconds. The window says "No data from sensor (n s)" and
marks the last position stale while the log takes no line from it; a new
simulator on the same symlink is found again, gets the I/O options, and
the positions, the log lines and the blank notice come back.
  reconnect_e2e.py BUILD_DIR PROGRAM EDITION
"""
import collections
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from term_harness import EndToEnd, cpu_ticks, read_text  # noqa: E402

LATITUDE = re.compile(r"33°(29|30)\.[0-9]{4}' South  ")


def main(build, program, edition):
    with EndToEnd("reconnect_e2e", build) as run:
        run.details = lambda: ("--- log:\n" + read_text(run.path("pos.log")) + "--- simulators:\n" +
                               read_text(run.path("sim.out")) +
                               "\n".join(read_text(run.path("transcript.txt")).splitlines()[-20:]))

        def log_lines():
            return read_text(run.path("pos.log")).count("\n")

        def silent_seconds():
            """Seconds of silence the notice shows, else 0."""
            m = re.fullmatch(r"No data from sensor \(([0-9]+) s\) *", pane.field("no_data"))
            return int(m.group(1)) if m else 0

        place = ["--edition", "106"] if edition == "106" else []
        place += ["--start", "warm", "--warm-fix-delay", "1", "--lat", "-33.5", "--lon", "151.25",
                  "--alt", "100", "--speed", "10"]
        first = run.simulator(*place, "--hangup", "10")
        run.check(os.path.lexists(run.path("gps")), "the simulator did not start")

        with open(run.path("FIXDESK.CFG"), "w") as f:
            f.write("1,00:00,pos.log")  # a line every second
        pane = run.monitor(program, "-i", run.path("gpsinit.dat"))
        fresh = " " * run.layout["position_stale"].width

        run.check(pane.wait_for(run.layout["window"].text, 15), "no monitor window")
        run.check(pane.wait(lambda: LATITUDE.fullmatch(pane.field("latitude")), 15), "no latitude")
        pane.keys("M-l")
        run.check(pane.wait_for("Start/Stop logging", 5), "no logging menu")
        pane.keys("s")
        run.check(pane.wait_for(" GPS Log File ", 5), "no log file dialog")
        pane.keys("Enter")  # the name from the configuration
        run.check(pane.wait_for("Logging Enabled", 5), "logging did not start")
        run.check(pane.wait(lambda: log_lines() >= 3, 10), "no log lines")
        run.check(pane.field("position_stale") == fresh, "a fresh position is marked stale")

        # The sensor hangs up: the notice comes at 5 s, the position is marked.
        run.check(pane.wait(lambda: silent_seconds() >= 5, 30), "no 'No data from sensor' notice")
        run.check(pane.field("position_stale") == "(stale)", "the position is not marked stale")
        program_pid = pane.program_pid()
        ticks_before, began = cpu_ticks(program_pid), time.monotonic()
        lines_stale = log_lines()
        run.check(pane.wait(lambda: silent_seconds() >= 8, 10), "the notice does not count the seconds")
        run.check(log_lines() == lines_stale, "lines were logged from a stale position")
        # Nothing spins while the line is gone (100 ticks a second would be a whole processor).
        ticks = cpu_ticks(program_pid) - ticks_before
        elapsed = int(time.monotonic() - began) + 1
        run.check(ticks < 50 * elapsed,
                  "the program used %d CPU ticks in %ds while the sensor was gone" % (ticks, elapsed))

        # A new sensor on the same link.
        first.wait()
        run.simulator(*place, "--transcript", run.path("transcript.txt"))
        run.check(pane.wait(lambda: silent_seconds() == 0, 15), "the notice stays after the sensor came back")
        run.check(pane.wait(lambda: pane.field("position_stale") == fresh, 15), "the position stays stale")
        run.check(LATITUDE.fullmatch(pane.field("latitude")), "no latitude after the reconnection")
        run.check(pane.wait(lambda: log_lines() > lines_stale, 10), "logging did not resume")
        run.check("io-options" in read_text(run.path("transcript.txt")),
                  "the new sensor was not sent the I/O options")

        pane.keys("M-x")
        run.check(pane.wait_for("EXITED rc=0", 15), "Alt-X did not end the program with 0")
        # No time of fix is logged much more often than the stale limit
        # allows (a fix every second, a line every second, stale after 5
        # seconds, the second steps a little late under load); one logged on
        # through the sensor's absence of 10 seconds and more would be there
        # more than 10 times.
        lines = [line for line in read_text(run.path("pos.log")).splitlines()[1:] if line]
        times = collections.Counter(line.split(",")[0] for line in lines)
        worst = max(times.values()) if times else 0
        print("%d lines, at most %d with one time of fix" % (len(lines), worst))
        run.check(lines and worst <= 7, "a stale position was logged again and again")
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
