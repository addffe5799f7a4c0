#!/bin/sh
# Time from launching the windowed monitor to its start-up notice on the
# screen in tmux, in a terminal that never answers, as the Linux console
# (TERM=linux on a pseudo-terminal) and in xterm under Xvfb,
# min/median/max over RUNS launches (default 10). Target: <= 50 ms.
# usage: bench/startup/run.sh [BUILD_DIR] [RUNS]
exec python3 "$(dirname "$0")/startup.py" "$@"
