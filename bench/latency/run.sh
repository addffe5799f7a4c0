#!/bin/sh
# Position latency of the windowed monitor against the simulator: median and
# 99th percentile over COUNT positions (default 100). Target: p99 <= 70 ms.
# usage: bench/latency/run.sh [BUILD_DIR] [COUNT]
exec python3 "$(dirname "$0")/latency.py" "$@"
