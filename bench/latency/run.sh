#!/bin/sh
# Position latency of the windowed monitor against the simulator: median and
# 99th percentile over COUNT positions (default 100). Targets: median <= 1 ms,
# p99 <= 2 ms.
# usage: bench/latency/run.sh [BUILD_DIR] [COUNT]
exec python3 "$(dirname "$0")/latency.py" "$@"
