#!/bin/sh
# Resident memory (VmRSS) of the running monitor SECONDS (default 20) after
# its screen came up, min/median/max over RUNS (default 3).
# Target: at most 4.3 MB.
# usage: bench/memory/run.sh [BUILD_DIR] [SECONDS] [RUNS]
set -eu
BUILD=${1:-build}
WAIT=${2:-20}
RUNS=${3:-3}
. "$(dirname "$0")/monitor_env.sh"
all=""
i=0
while [ "$i" -lt "$RUNS" ]; do
  start_monitor "$BUILD"
  sleep "$WAIT"
  all="$all $(awk '/VmRSS/ { print $2 }' /proc/$PID/status)"
  stop_monitor
  i=$((i + 1))
done
echo $all | tr ' ' '\n' | sort -n | awk -v runs="$RUNS" '{ v[NR] = $1 / 1024 }
  END { printf "fixdesk VmRSS: %.2f/%.2f/%.2f MB (min/median/max of %d runs; target <= 4.3 MB)\n",
        v[1], v[int((NR + 1) / 2)], v[NR], runs }'
