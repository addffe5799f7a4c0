#!/usr/bin/env python3
"""Start-up of the windowed monitor: time from launching fixdesk to its
start-up notice ("Initializing...") on the screen, min/median/max over RUNS
launches (default 10). Target: at most 50 ms.

The program runs on a pseudo-terminal this script owns (80x25) against the
simulator; the screen model of bench/latency reads its output as it comes.

usage: bench/startup/startup.py [BUILD_DIR] [RUNS]
"""
import os
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "latency"))
from latency import (ROWS, Screen, bench_args, scratch, simulator, spawn_monitor,  # noqa: E402
                     stop)

NOTICE = "Initializing..."


def one_launch(build, work, sim_path):
    screen = Screen()
    start = time.monotonic()
    prog, master = spawn_monitor(build, work, sim_path)
    seen = None
    try:
        while seen is None and time.monotonic() < start + 10 and prog.poll() is None:
            ready, _, _ = select.select([master], [], [], 1.0)
            if not ready:
                continue
            try:
                screen.feed(os.read(master, 65536))
            except OSError:
                break
            if any(NOTICE in screen.text(r) for r in range(ROWS)):
                seen = (time.monotonic() - start) * 1000.0
    finally:
        stop(prog)
        os.close(master)
    return seen


def main():
    build, runs = bench_args(10)
    work = scratch("fd_startup_")
    sim, _ = simulator(build, os.path.join(work, "gps"), "--start", "warm")
    times = []
    try:
        for _ in range(runs):
            t = one_launch(build, work, os.path.join(work, "gps"))
            if t is None:
                print("fixdesk start-up: the notice never appeared")
                return 1
            times.append(t)
            time.sleep(0.5)  # the line is free again
    finally:
        sim.send_signal(signal.SIGTERM)
        sim.wait(10)
        subprocess.run(["rm", "-rf", work])
    times.sort()
    print("fixdesk start-up notice on screen after %.1f/%.1f/%.1f ms (min/median/max of %d launches;"
          " target <= 50 ms)" % (times[0], times[(len(times) - 1) // 2], times[-1], len(times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
