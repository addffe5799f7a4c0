#!/bin/sh
# CPU and wake-ups while fixdesk monitors the simulator at its normal 1 Hz
# (positions, velocities, status and the satellite cycle), each run over
# SECONDS (default 60), min/median/max over RUNS (default 3). One line each
# for the monitor (all its threads), its terminal (the tmux server that
# draws it) and the simulator. CPU from /proc/PID/task/*/schedstat,
# wake-ups from the voluntary context switches of every thread (one per
# sleep), both summed over the threads.
# Targets: monitor <= 0.035 % of a core and <= 15 wake-ups/s; terminal
# <= 0.03 % of a core.
# usage: bench/idle_cpu/run.sh [BUILD_DIR] [SECONDS] [RUNS]
set -eu
BUILD=${1:-build}
SECONDS_RUN=${2:-60}
RUNS=${3:-3}
. "$(dirname "$0")/../memory/monitor_env.sh"

RESULTS=$(mktemp -d /tmp/fd_idle_bench_XXXXXX)
trap 'rm -rf "$RESULTS"' EXIT
: > "$RESULTS/monitor"
: > "$RESULTS/terminal"
: > "$RESULTS/sim"
i=0
while [ "$i" -lt "$RUNS" ]; do
  start_monitor "$BUILD" settled
  TERMINAL=$(tmux -L "$SOCK" display -p '#{pid}')
  for who in monitor:$PID terminal:$TERMINAL sim:$SIM; do
    usage_of "${who#*:}" > "$RESULTS/${who%%:*}.a"
  done
  sleep "$SECONDS_RUN"
  for who in monitor:$PID terminal:$TERMINAL sim:$SIM; do
    name=${who%%:*}
    usage_of "${who#*:}" | paste -d' ' "$RESULTS/$name.a" - |
      awk -v s="$SECONDS_RUN" '{ printf "%.4f %.2f\n", 100 * ($3 - $1) / (s * 1e9), ($4 - $2) / s }' \
        >> "$RESULTS/$name"
  done
  stop_monitor
  i=$((i + 1))
done
for name in monitor terminal sim; do
  case $name in
    monitor) label="fixdesk (all threads)" ;;
    terminal) label="its terminal (tmux server)" ;;
    sim) label="fixdesk-sim" ;;
  esac
  printf "%-27s CPU %s %% of a core, wake-ups %s /s\n" "$label:" \
    "$(spread "$RESULTS/$name" 1)" "$(spread "$RESULTS/$name" 2)"
done
echo "(min/median/max of $RUNS runs of $SECONDS_RUN s; targets: fixdesk <= 0.035 % and <= 15 wake-ups/s, terminal <= 0.03 %)"
