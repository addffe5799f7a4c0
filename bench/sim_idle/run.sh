#!/bin/sh
# CPU and wake-ups of fixdesk-sim over SECONDS (default 60), min/median/max
# over RUNS (default 3): serving the windowed monitor, and replaying a
# capture at the line's rate to a reader that only reads. From
# /proc/PID/schedstat and voluntary context switches (one per sleep).
# Targets: at most 0.05 % of one core, at most 10 wake-ups a second
# besides its answers.
# Measured on the 15-core development VM, min/median/max of 3 x 60 s:
#   serving the monitor  0.0732/0.0757/0.0784 % and 22.5/22.9/23.2 wake-ups/s
#     with a poll of the line before each step and a read until EAGAIN;
#     0.0626/0.0665/0.0678 % and 21.4/22.0/22.1 wake-ups/s with the
#     edge-triggered wait. Two wake-ups per request (its arrival, its answer
#     falling due), about 1.2 a second besides them. A bare program doing
#     only the same exchange on a pty (wait for 5 bytes, sleep 30 ms, write
#     29, eleven times a second) costs 0.045-0.05 % on this machine: the
#     kernel's share of those wake-ups and pty writes alone fills the target.
#   replaying            0.0226/0.0226/0.0244 % -> 0.0170/0.0184/0.0187 %,
#     5 wake-ups/s.
# usage: bench/sim_idle/run.sh [BUILD_DIR] [SECONDS] [RUNS]
set -eu
BUILD=${1:-build}
SECONDS_RUN=${2:-60}
RUNS=${3:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
. "$HERE/../memory/monitor_env.sh"

cpu_ns() { set -- $(cat "/proc/$1/schedstat"); echo "$1"; }
wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
# One line "CPU% WAKEUPS_PER_S" for process $1 over SECONDS_RUN.
measure() {
  c1=$(cpu_ns "$1"); w1=$(wakes "$1")
  sleep "$SECONDS_RUN"
  c2=$(cpu_ns "$1"); w2=$(wakes "$1")
  awk -v c=$((c2 - c1)) -v w=$((w2 - w1)) -v s="$SECONDS_RUN" 'BEGIN { printf "%.4f %.2f\n", 100 * c / (s * 1e9), w / s }'
}
# min/median/max of each column of the lines on stdin.
summary() {
  sort -n -k1,1 > "$WORKS/all"
  for col in 1 2; do
    sort -n -k$col,$col "$WORKS/all" | awk -v c=$col '{ v[NR] = $c } END { printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR] }'
    [ $col = 1 ] && printf " %% of a core, wake-ups/s "
  done
  echo
}

WORKS=$(mktemp -d /tmp/fd_sim_bench_XXXXXX)
trap 'rm -rf "$WORKS"' EXIT
: > "$WORKS/monitor"
: > "$WORKS/replay"
i=0
while [ $i -lt "$RUNS" ]; do
  start_monitor "$BUILD" settled
  measure "$SIM" >> "$WORKS/monitor"
  stop_monitor

  "$BUILD/sim/fixdesk-sim" --replay "$ROOT/tests/data/captures/field-static-3d.bin" --loop \
    --link "$WORKS/gps" > "$WORKS/sim.out" 2>&1 &
  RSIM=$!
  # The simulator says its device once the line is there; the reader says
  # when the first bytes came.
  python3 "$HARNESS" wait-line "$WORKS/sim.out" 10
  rm -f "$WORKS/reading"
  python3 -c 'import os, select, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
said = False
while True:
    select.select([fd], [], [])
    os.read(fd, 4096)
    if not said:
        open(sys.argv[2], "w").write("reading\n")
        said = True' "$WORKS/gps" "$WORKS/reading" &
  READER=$!
  python3 "$HARNESS" wait-line "$WORKS/reading" 10
  measure "$RSIM" >> "$WORKS/replay"
  kill "$READER" "$RSIM"
  wait "$READER" "$RSIM" 2>/dev/null || true
  i=$((i + 1))
done
printf "fixdesk-sim serving the monitor (min/median/max of %d x %d s): " "$RUNS" "$SECONDS_RUN"
summary < "$WORKS/monitor"
printf "fixdesk-sim replaying at 873 B/s (min/median/max of %d x %d s): " "$RUNS" "$SECONDS_RUN"
summary < "$WORKS/replay"
echo "targets: <= 0.05 % of a core, <= 10 wake-ups/s besides answers"
