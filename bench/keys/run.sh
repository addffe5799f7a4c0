#!/bin/sh
# Key latency of the windowed monitor against the simulator: a menu, a
# dialog and a lone Esc, median / p99 / max over COUNT rounds (default 30).
# usage: bench/keys/run.sh [BUILD_DIR] [COUNT]
exec python3 "$(dirname "$0")/keys.py" "$@"
