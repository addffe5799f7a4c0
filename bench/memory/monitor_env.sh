# Shared by the benchmarks: fixdesk in its own tmux server (80x25) against
# fixdesk-sim on a pseudo-terminal, in a scratch directory.
start_monitor() {
  BUILD=$(cd "$1" && pwd)
  WORK=$(mktemp -d /tmp/fd_bench_XXXXXX)
  SOCK=fd_bench_$$
  printf '5,00:00,FIXDESK.LOG' > "$WORK/FIXDESK.CFG"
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
