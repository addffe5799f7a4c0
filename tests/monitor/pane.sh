# Sourced by the end-to-end tests that run a program in a tmux pane (80x25)
# against the simulator: a scratch folder ($dir) and a tmux server of the
# test's own, removed at the end with the simulator it started ($sim_pid);
# the pane's text; waiting for a condition. Set `name` before sourcing.
dir=$(mktemp -d "/tmp/fd_${name}_XXXXXX")
socket="fd_${name}_$$"
sim_pid=""
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' TERM INT
# What a failure shows after the screen; a test may define its own.
fail_details() { :; }
fail() {
  echo "FAILED: $*"
  echo "--- screen:"
  screen
  fail_details
  exit 1
}
# Keeps every write to the pane from now on in $dir/pane.log: a text that
# stood only briefly is still there.
log_pane() { tmux -L "$socket" pipe-pane -t T "cat >>'$dir/pane.log'"; }
screen() { tmux -L "$socket" capture-pane -p -t T 2>/dev/null; }
# Screen row (0-based) as characters.
row() { screen | sed -n "$(($1 + 1))p"; }
# Characters from 0-based column $2, $3 of them, of row $1.
cells() { row "$1" | python3 -c "import sys; l=sys.stdin.read().rstrip('\n'); print(l[$2:$2+$3])"; }
# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local end=$((SECONDS + $2))
  while ((SECONDS < end)); do
    eval "$1" && return 0
    sleep 0.05
  done
  eval "$1"
}
