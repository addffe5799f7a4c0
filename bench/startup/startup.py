#!/usr/bin/env python3
"""Start-up of the windowed monitor: time from launching fixdesk to its
start-up notice ("Initializing...") on the screen, min/median/max over RUNS
launches (default 10) in each of four terminals. Target: at most 50 ms
(200 ms on a terminal that never answers).

- tmux: a pseudo-terminal this script owns (80x25), with the environment of
  a tmux pane; its output is read into the screen model of bench/latency
  and the toolkit's queries get no answer, as tmux answers them only after
  the first frame matters.
- never answers: the same pseudo-terminal as an xterm that answers nothing
  (TERM=xterm-256color outside tmux), so the toolkit waits out every query.
- Linux console: the same pseudo-terminal as the console (TERM=linux),
  which answers nothing either, as the console does not answer the
  toolkit's answer-back request.
- xterm: a real xterm under Xvfb (when both are installed), which logs what
  it receives (-l -lf); the time counts from the shell's exec of fixdesk.

usage: bench/startup/startup.py [BUILD_DIR] [RUNS]
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "latency"))
from latency import (ROWS, Screen, bench_args, scratch, simulator, spawn_monitor,  # noqa: E402
                     stop)

NOTICE = "Initializing..."
PTY_TERMINALS = {
    "tmux": {"TERM": "tmux-256color", "TMUX": "/tmp/fd-bench-tmux,1,0", "STY": None},
    "never answers": {"TERM": "xterm-256color", "TMUX": None, "STY": None},
    "Linux console": {"TERM": "linux", "TMUX": None, "STY": None},
}


def shows_notice(screen):
    return any(NOTICE in screen.text(r) for r in range(ROWS))


def pty_launch(build, work, sim_path, environment):
    screen = Screen()
    start = time.monotonic()
    prog, master = spawn_monitor(build, work, sim_path, environment)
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
            if shows_notice(screen):
                seen = (time.monotonic() - start) * 1000.0
    finally:
        stop(prog)
        os.close(master)
    return seen


class Xserver:
    """Xvfb on a display of its own."""

    def __init__(self):
        self.display = next(n for n in range(90, 190) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        self.proc = subprocess.Popen(["Xvfb", ":%d" % self.display, "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        end = time.monotonic() + 10
        while not os.path.exists("/tmp/.X11-unix/X%d" % self.display) and time.monotonic() < end:
            time.sleep(0.01)

    def close(self):
        stop(self.proc)


def xterm_launch(build, work, sim_path, xserver):
    log, began = os.path.join(work, "xterm.log"), os.path.join(work, "began")
    for path in (log, began):
        if os.path.exists(path):
            os.remove(path)
    program = os.path.join(build, "app/fixdesk")
    command = "date +%%s.%%N > '%s'; exec '%s' -c '%s'" % (began, program, sim_path)
    env = dict(os.environ, DISPLAY=":%d" % xserver.display, FIXDESK_HOME=work)
    for name in ("TMUX", "STY"):
        env.pop(name, None)
    term = subprocess.Popen(["xterm", "-geometry", "80x25", "-l", "-lf", log, "-e", "sh", "-c", command],
                            cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    screen, taken, seen = Screen(), 0, None
    try:
        end = time.monotonic() + 15
        while seen is None and time.monotonic() < end and term.poll() is None:
            size = os.path.getsize(log) if os.path.exists(log) else 0
            if size > taken:
                with open(log, "rb") as f:
                    f.seek(taken)
                    screen.feed(f.read(size - taken))
                taken = size
                if shows_notice(screen):
                    seen = time.time()
            else:
                time.sleep(0.001)
        if seen is not None:
            with open(began) as f:
                seen = (seen - float(f.read())) * 1000.0
    finally:
        stop(term)
    return seen


def spread(times):
    times = sorted(times)
    return "%.1f/%.1f/%.1f ms" % (times[0], times[(len(times) - 1) // 2], times[-1])


def main():
    build, runs = bench_args(10)
    work = scratch("fd_startup_")
    sim_path = os.path.join(work, "gps")
    sim, _ = simulator(build, sim_path, "--start", "warm")
    launches = [(name, lambda env=env: pty_launch(build, work, sim_path, env)) for name, env in PTY_TERMINALS.items()]
    xserver = None
    if shutil.which("Xvfb") and shutil.which("xterm"):
        xserver = Xserver()
        launches.append(("xterm under Xvfb", lambda: xterm_launch(build, work, sim_path, xserver)))
    results = []
    try:
        for name, launch in launches:
            times = []
            for _ in range(runs):
                t = launch()
                if t is None:
                    print("fixdesk start-up in %s: the notice never appeared" % name)
                    return 1
                times.append(t)
                time.sleep(0.5)  # the line is free again
            results.append((name, times))
    finally:
        if xserver is not None:
            xserver.close()
        sim.send_signal(signal.SIGTERM)
        sim.wait(10)
        subprocess.run(["rm", "-rf", work])
    for name, times in results:
        print("fixdesk start-up notice on screen, %-17s %s" % (name + ":", spread(times)))
    print("(min/median/max of %d launches each; target <= 50 ms, <= 200 ms where nothing answers;"
          " no xterm line without Xvfb and xterm)" % runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
