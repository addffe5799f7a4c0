"""The monitor for the shell benchmarks (bench/memory/monitor_env.sh):
  python3 tests/support/term_harness start-monitor BUILD_DIR [--settled]
  python3 tests/support/term_harness stop-monitor SOCK SIM WORK
  python3 tests/support/term_harness wait-line FILE SECONDS
"""
import os
import shlex
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from term_harness import Layout, Pane, Simulator, monitor_pane, read_text, scratch, wait_until  # noqa: E402


def start_for_bench(build, settled):
    """fixdesk in a tmux server of its own (80x25) against fixdesk-sim on
    a pseudo-terminal, in a scratch folder, both left running; with
    `settled`, once past the start-up (a position and the first satellite
    cycle's table on the screen). Prints the shell's WORK, SOCK, PID
    (the program) and SIM."""
    build = os.path.abspath(build)
    layout = Layout(build)
    work = scratch("fd_bench_", "5,00:00,FIXDESK.LOG")
    phase = os.environ.get("SIM_PHASE_MS")
    if phase:
        time.sleep((float(phase) / 1000 - time.time() % 1) % 1)
    sim = Simulator(build, os.path.join(work, "gps"), "--start", "warm",
                    output=os.path.join(work, "sim.out"), errors=os.path.join(work, "sim.err"))
    pane = monitor_pane(os.path.join(build, "app", "fixdesk"), work, os.path.join(work, "gps"),
                        layout=layout, log=False, exec_program=True)
    shown = pane.wait(lambda: layout.labels[0].text in pane.screen(), 30)
    if shown and settled:
        shown = pane.wait(lambda: pane.field("latitude").strip() and
                          pane.field("satellite_1.number").startswith("#"), 60)
    print("WORK=%s SOCK=%s PID=%d SIM=%d" % (shlex.quote(work), pane.socket, pane.pane_pid(), sim.pid))
    if not shown:
        print("term_harness: the monitor did not come up; the screen:\n" + pane.screen(), file=sys.stderr)
    return 0 if shown else 1


def stop_for_bench(socket, sim, work):
    """Ends what start_for_bench left running and removes its folder."""
    program = Pane.existing(socket).pane_pid()
    subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
    try:
        os.kill(sim, signal.SIGTERM)
    except OSError:
        pass
    gone = wait_until(lambda: not any(os.path.exists("/proc/%d" % p) for p in (program, sim) if p), 10)
    subprocess.run(["rm", "-rf", work])
    return 0 if gone else 1


def main(argv):
    if len(argv) == 3 and argv[0] == "wait-line":
        return 0 if wait_until(lambda: "\n" in read_text(argv[1]), float(argv[2])) else 1
    if len(argv) >= 2 and argv[0] == "start-monitor":
        return start_for_bench(argv[1], "--settled" in argv[2:])
    if len(argv) == 4 and argv[0] == "stop-monitor":
        return stop_for_bench(argv[1], int(argv[2]), argv[3])
    print(__doc__, file=sys.stderr)
    return 2


sys.exit(main(sys.argv[1:]))
