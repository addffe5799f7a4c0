#!/usr/bin/env python3
"""Key latency of the windowed monitor.

Time from a key written to the program's terminal to its effect on the
screen, while the monitor runs against the simulator at 1 Hz with the
satellite cycle: Alt-L opening the Logging menu, L opening the LOG Interval
dialog from it, and a lone Esc closing the dialog. An Esc alone can only
count as Esc once the toolkit's key time-out (100 ms) has passed without a
key after it, so that figure includes the time-out. Median, 99th percentile
and maximum over COUNT rounds (default 30).

usage: bench/keys/keys.py [BUILD_DIR] [COUNT]
"""
import os
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "latency"))
from latency import (ROWS, Screen, bench_args, percentile, scratch, simulator,  # noqa: E402
                     spawn_monitor, stop)

MENU_ITEM = "Logging interval"
DIALOG_TITLE = " LOG Interval "


class Program:
    """The monitor on a pseudo-terminal this script owns, its screen read
    back as the output arrives."""

    def __init__(self, build, work, line):
        self.prog, self.term = spawn_monitor(build, work, line)
        self.screen = Screen()

    def shows(self, text):
        return any(text in self.screen.text(r) for r in range(ROWS))

    def wait(self, done, seconds):
        """Reads output until done() holds; the time it did, or None."""
        deadline = time.monotonic() + seconds
        while not done():
            left = deadline - time.monotonic()
            if left <= 0 or self.prog.poll() is not None:
                return None
            if select.select([self.term], [], [], left)[0]:
                self.screen.feed(os.read(self.term, 65536))
        return time.monotonic()

    def drain(self, seconds):
        self.wait(lambda: False, seconds)

    def press(self, keys, done, seconds=5):
        """Milliseconds from writing `keys` to done(), or None."""
        start = time.monotonic()
        os.write(self.term, keys)
        end = self.wait(done, seconds)
        return None if end is None else (end - start) * 1000.0


def main():
    build, count = bench_args(30)
    work = scratch("fd_keys_")
    sim, _ = simulator(build, os.path.join(work, "gps"), "--start", "warm", "--warm-fix-delay", "1")
    program = Program(build, work, os.path.join(work, "gps"))
    steps = [(b"\x1bl", lambda: program.shows(MENU_ITEM), "Alt-L: the menu"),
             (b"l", lambda: program.shows(DIALOG_TITLE), "L: the dialog"),
             (b"\x1b", lambda: not program.shows(DIALOG_TITLE), "Esc: the dialog closed")]
    figures = {name: [] for _, _, name in steps}
    try:
        if program.wait(lambda: program.shows("' North"), 30) is None:
            print("fixdesk key latency: no position on the screen; the screen:")
            print("\n".join(program.screen.text(r) for r in range(ROWS)))
            return 1
        for _ in range(count):
            for keys, done, name in steps:
                took = program.press(keys, done)
                if took is None:
                    print("fixdesk key latency: no effect of %s; the screen:" % name)
                    print("\n".join(program.screen.text(r) for r in range(ROWS)))
                    return 1
                figures[name].append(took)
                # Apart from the next key, so an Esc is not read with it.
                program.drain(0.25)
    finally:
        stop(program.prog)
        sim.send_signal(signal.SIGTERM)
        sim.wait(10)
        subprocess.run(["rm", "-rf", work])
    print("fixdesk key latency over %d rounds (median / p99 / max):" % count)
    for name, values in figures.items():
        print("  %-24s %6.1f / %6.1f / %6.1f ms" % (name, percentile(values, 50), percentile(values, 99),
                                                    max(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
