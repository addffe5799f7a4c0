#!/bin/sh
# CPU used by fixdesk while it monitors the simulator at its normal 1 Hz:
# percent of one core over SECONDS (default 60), from /proc/PID/schedstat
# (all threads). Target: at most 0.035 %.
# usage: bench/idle_cpu/run.sh [BUILD_DIR] [SECONDS]
set -eu
BUILD=${1:-build}
SECONDS_RUN=${2:-60}
. "$(dirname "$0")/../memory/monitor_env.sh"
start_monitor "$BUILD"
sleep 5  # past the start-up
cpu_ns() {  # sum of the on-CPU time of every thread of the process
  total=0
  for t in /proc/$PID/task/*; do
    set -- $(cat "$t/schedstat")
    total=$((total + $1))
  done
  echo $total
}
a=$(cpu_ns)
sleep "$SECONDS_RUN"
b=$(cpu_ns)
awk -v d=$((b - a)) -v s="$SECONDS_RUN" \
  'BEGIN { printf "fixdesk CPU: %.4f %% of one core over %d s (target <= 0.035 %%)\n", 100 * d / (s * 1e9), s }'
stop_monitor
