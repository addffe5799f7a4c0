# Shared by the benchmarks: fixdesk in its own tmux server (80x25) against
# fixdesk-sim on a pseudo-terminal, in a scratch directory. The simulator
# sends on its own whole seconds, which fall where its start fell in the
# clock's second; with SIM_PHASE_MS set it starts that many milliseconds
# after a clock second, as a sensor whose seconds are the clock's does.
start_monitor() {
  BUILD=$(cd "$1" && pwd)
  WORK=$(mktemp -d /tmp/fd_bench_XXXXXX)
  SOCK=fd_bench_$$
  printf '5,00:00,FIXDESK.LOG' > "$WORK/FIXDESK.CFG"
  if [ -n "${SIM_PHASE_MS:-}" ]; then
    python3 -c "import time; time.sleep(($SIM_PHASE_MS / 1000 - time.time() % 1) % 1)"
  fi
  "$BUILD/sim/fixdesk-sim" --link "$WORK/gps" --start warm > "$WORK/sim.out" 2>&1 &
  SIM=$!
  while [ ! -e "$WORK/gps" ]; do sleep 0.1; done
  tmux -L "$SOCK" new-session -d -s B -x 80 -y 25 \
    "cd '$WORK' && TERM=tmux-256color FIXDESK_HOME='$WORK' exec '$BUILD/app/fixdesk' -c '$WORK/gps'"
  PID=$(tmux -L "$SOCK" display -p -t B '#{pane_pid}')
  until tmux -L "$SOCK" capture-pane -p -t B | grep -q 'MODE:'; do sleep 0.2; done
}
stop_monitor() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  kill "$SIM" 2>/dev/null || true
  wait "$SIM" 2>/dev/null || true
  sleep 1
  rm -rf "$WORK"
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
