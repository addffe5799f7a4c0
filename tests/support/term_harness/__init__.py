"""The terminal harness of the end-to-end tests, the soak and the
benchmarks: a scratch folder, the simulator on a pseudo-terminal, a tmux
server of the caller's own with one pane (80x25 unless asked), keys sent
with send-keys, the screen read with capture-pane, every byte written to
the pane kept in a log (pipe-pane), and waits for a condition with a
deadline (never a fixed sleep). Where the monitor window's texts sit comes
from the layout the build exports (tests/support/monitor_layout.tsv in the
build folder), the same file the C++ harness reads.

A text that stands only briefly is looked for in the pane's log or the
simulator's transcript, never sampled on the screen.

The benchmarks that time the program's output run it on a pseudo-terminal
of their own instead (spawn_monitor) and read its screen through a small
terminal model (Screen). Run as a program (`python3
tests/support/term_harness COMMAND`), it starts and stops a monitor for
the shell benchmarks (see __main__.py).
"""
from .end_to_end import EndToEnd
from .pty_screen import Screen, bench_args, percentile, spawn_monitor
from .tmux import (COLUMNS, ROWS, Layout, Pane, Place, Simulator, cpu_ticks, monitor_pane, read_text, scratch,
                   stop, wait_until)

__all__ = ["COLUMNS", "ROWS", "EndToEnd", "Layout", "Pane", "Place", "Screen", "Simulator", "bench_args",
           "cpu_ticks", "monitor_pane", "percentile", "read_text", "scratch", "spawn_monitor", "stop",
           "wait_until"]
