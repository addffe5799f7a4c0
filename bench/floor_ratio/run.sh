#!/bin/sh
# The full monitor against its own I/O floor, side by side in the same
# minute: fixdesk in tmux on the simulator at 1 Hz with the satellite cycle,
# and bench_io_floor (the same exchanges and terminal writes done by a bare
# loop) running at the same time, so both see the same machine. Per run:
# the monitor's CPU (all threads), the floor's CPU, their ratio, and the
# monitor's wake-ups per exchange (its voluntary context switches over the
# requests the simulator read). min/median/max over RUNS runs of SECONDS
# (default 3 x 40 s). Target: ratio <= 1.25.
# usage: bench/floor_ratio/run.sh [BUILD_DIR] [SECONDS] [RUNS]
set -eu
BUILD=${1:-build}
SECONDS_RUN=${2:-40}
RUNS=${3:-3}
. "$(dirname "$0")/../memory/monitor_env.sh"
FLOOR=$(cd "$BUILD" && pwd)/bench/io_floor/bench_io_floor

# The reads (system calls) process $1 has made.
reads_of() { awk '/^syscr/ { print $2 }' /proc/"$1"/io; }

RESULTS=$(mktemp -d /tmp/fd_floor_bench_XXXXXX)
trap 'rm -rf "$RESULTS"' EXIT
: > "$RESULTS/runs"
i=0
while [ "$i" -lt "$RUNS" ]; do
  start_monitor "$BUILD" settled
  "$FLOOR" "$SECONDS_RUN" 1 > "$RESULTS/floor" &
  FLOOR_PID=$!
  set -- $(usage_of "$PID") $(reads_of "$SIM")
  before="$*"
  sleep "$SECONDS_RUN"
  set -- $before $(usage_of "$PID") $(reads_of "$SIM")
  after="$*"
  wait "$FLOOR_PID"
  floor=$(sed -n 's/.*alone: \([0-9.]*\)\/.*/\1/p' "$RESULTS/floor")
  echo "$after $floor" | awk -v s="$SECONDS_RUN" '{
    cpu = 100 * ($4 - $1) / (s * 1e9); wakes = ($5 - $2); exchanges = ($6 - $3)
    printf "%.4f %.4f %.2f %.2f %.2f %.2f\n", cpu, $7, cpu / $7, wakes / exchanges, wakes / s, exchanges / s
  }' >> "$RESULTS/runs"
  stop_monitor
  i=$((i + 1))
done
echo "fixdesk, full mode:        CPU $(spread "$RESULTS/runs" 1) % of a core"
echo "bench_io_floor, same time: CPU $(spread "$RESULTS/runs" 2) % of a core"
echo "ratio fixdesk / floor:     $(spread "$RESULTS/runs" 3) (target <= 1.25)"
echo "wake-ups per exchange:     $(spread "$RESULTS/runs" 4) ($(spread "$RESULTS/runs" 5) wake-ups/s," \
  "$(spread "$RESULTS/runs" 6) exchanges/s)"
echo "(min/median/max of $RUNS runs of $SECONDS_RUN s, each column sorted on its own)"
