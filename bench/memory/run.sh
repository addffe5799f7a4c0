#!/bin/sh
# Resident memory (VmRSS) of the running monitor after SECONDS (default 20).
# Target: at most 6 MB.
# usage: bench/memory/run.sh [BUILD_DIR] [SECONDS]
set -eu
BUILD=${1:-build}
WAIT=${2:-20}
. "$(dirname "$0")/monitor_env.sh"
start_monitor "$BUILD"
sleep "$WAIT"
rss=$(awk '/VmRSS/ { print $2 }' /proc/$PID/status)
awk -v k="$rss" 'BEGIN { printf "fixdesk VmRSS: %.2f MB (target <= 6 MB)\n", k / 1024 }'
stop_monitor
