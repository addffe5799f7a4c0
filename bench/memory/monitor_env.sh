# Shared by the benchmarks: fixdesk in its own tmux server (80x25) against
# fixdesk-sim on a pseudo-terminal, in a scratch directory, started and
# stopped by the terminal harness (tests/support/term_harness); sets
# WORK, SOCK, PID (the monitor) and SIM. `start_monitor BUILD settled`
# returns once the start-up is past (a position and the first satellite
# table on the screen), else once the window is there. The simulator
# sends on its own whole seconds, which fall where its start fell in the
# clock's second; with SIM_PHASE_MS set it starts that many milliseconds
# after a clock second, as a sensor whose seconds are the clock's does.
HARNESS=$(cd "$(dirname "$0")/../../tests/support" && pwd)/term_harness
start_monitor() {
  BUILD=$(cd "$1" && pwd)
  started=$(python3 "$HARNESS" start-monitor "$BUILD" ${2:+--settled}) || {
    eval "$started"
    stop_monitor
    exit 1
  }
  eval "$started"
}
stop_monitor() {
  python3 "$HARNESS" stop-monitor "$SOCK" "$SIM" "$WORK" || true
}
# "CPU_NS WAKEUPS" of process $1, summed over its threads.
usage_of() {
  cpu=0
  wakes=0
  for t in /proc/"$1"/task/*; do
    set -- $(cat "$t/schedstat" 2>/dev/null || echo 0)
    cpu=$((cpu + $1))
    w=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null || echo 0)
    wakes=$((wakes + ${w:-0}))
  done
  echo "$cpu $wakes"
}
# min/median/max of column $2 of file $1.
spread() {
  sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
