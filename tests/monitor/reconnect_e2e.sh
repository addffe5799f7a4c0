#!/usr/bin/env bash
# A sensor that goes away and comes back, as a user sees it: the program in
# a tmux pane (80x25) logging every second against a simulator that hangs
# up after 10 seconds. The window says "No data from sensor (n s)" and
# marks the last position stale while the log takes no line from it; a new
# simulator on the same symlink is found again, gets the I/O options, and
# the positions, the log lines and the blank notice come back.
#   reconnect_e2e.sh PROGRAM SIMULATOR EDITION
set -uo pipefail
program=$1 sim=$2 edition=$3

name=reconnect_e2e
source "$(dirname "$0")/pane.sh"
fail_details() {
  echo "--- log:"
  cat "$dir/pos.log" 2>/dev/null
  echo "--- simulators:"
  cat "$dir/sim.out" 2>/dev/null
  tail -n 20 "$dir/transcript.txt" 2>/dev/null
}
log_lines() { [ -f "$dir/pos.log" ] && wc -l <"$dir/pos.log" || echo 0; }
# Seconds of silence the notice shows (window (45,4): screen row 6, column 46), else 0.
silent_seconds() {
  cells 6 46 30 | sed -nE 's/^No data from sensor \(([0-9]+) s\) *$/\1/p' | grep . || echo 0
}

sim_edition=()
[ "$edition" = 106 ] && sim_edition=(--edition 106)
start_sim() {
  "$sim" --link "$dir/gps" "${sim_edition[@]}" --start warm --warm-fix-delay 1 \
    --lat -33.5 --lon 151.25 --alt 100 --speed 10 "$@" >>"$dir/sim.out" 2>&1 &
  sim_pid=$!
}
start_sim --hangup 10
wait_for "[ -e '$dir/gps' ]" 5 || fail "the simulator did not start"

printf '1,00:00,pos.log' >"$dir/FIXDESK.CFG"  # a line every second
tmux -L "$socket" new-session -d -s T -x 80 -y 25 \
  "cd '$dir' && TERM=tmux-256color FIXDESK_HOME='$dir' '$program' -c '$dir/gps' -i '$dir/gpsinit.dat'; echo EXITED rc=\$?; sleep 600"

# Window (x, y) is screen column x + 1, row y + 2.
wait_for "screen | grep -q 'FIELDNAV APPLICATION DEMONSTRATION'" 15 || fail "no monitor window"
wait_for "cells 8 18 19 | grep -qE \"^33°(29|30)\\.[0-9]{4}' South  \$\"" 15 || fail "no latitude at (17,6)"
tmux -L "$socket" send-keys -t T M-l
wait_for "screen | grep -q 'Start/Stop logging'" 5 || fail "no logging menu"
tmux -L "$socket" send-keys -t T s
wait_for "screen | grep -q ' GPS Log File '" 5 || fail "no log file dialog"
tmux -L "$socket" send-keys -t T Enter  # the name from the configuration
wait_for "screen | grep -q 'Logging Enabled'" 5 || fail "logging did not start"
wait_for "[ \$(log_lines) -ge 3 ]" 10 || fail "no log lines"
[ "$(cells 7 13 7)" = "       " ] || fail "a fresh position is marked stale"

# The sensor hangs up: the notice comes at 5 s, the position is marked.
wait_for "[ \$(silent_seconds) -ge 5 ]" 30 || fail "no 'No data from sensor' notice at (45,4)"
[ "$(cells 7 13 7)" = "(stale)" ] || fail "the position is not marked stale at (12,5)"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$(pgrep -n -f -- "-c $dir/gps")/stat" 2>/dev/null || echo 0; }
ticks_before=$(cpu_ticks) seconds_before=$SECONDS
lines_stale=$(log_lines)
wait_for "[ \$(silent_seconds) -ge 8 ]" 10 || fail "the notice does not count the seconds"
[ "$(log_lines)" = "$lines_stale" ] || fail "lines were logged from a stale position"
# Nothing spins while the line is gone (100 ticks a second would be a whole processor).
ticks=$(($(cpu_ticks) - ticks_before)) elapsed=$((SECONDS - seconds_before + 1))
((ticks < 50 * elapsed)) || fail "the program used $ticks CPU ticks in ${elapsed}s while the sensor was gone"

# A new sensor on the same link.
wait "$sim_pid" 2>/dev/null
start_sim --transcript "$dir/transcript.txt"
wait_for "[ \$(silent_seconds) = 0 ]" 15 || fail "the notice stays after the sensor came back"
wait_for "[ \"\$(cells 7 13 7)\" = '       ' ]" 15 || fail "the position stays stale"
cells 8 18 19 | grep -qE "^33°(29|30)\\.[0-9]{4}' South  \$" || fail "no latitude after the reconnection"
wait_for "[ \$(log_lines) -gt $lines_stale ]" 10 || fail "logging did not resume"
grep -q "io-options" "$dir/transcript.txt" || fail "the new sensor was not sent the I/O options"

tmux -L "$socket" send-keys -t T M-x
wait_for "screen | grep -q 'EXITED rc=0'" 15 || fail "Alt-X did not end the program with 0"
# No time of fix is logged much more often than the stale limit allows (a
# fix every second, a line every second, stale after 5 seconds, the second
# steps a little late under load); one logged on through the sensor's
# absence of 10 seconds and more would be there more than 10 times.
python3 - "$dir/pos.log" <<'EOF' || fail "a stale position was logged again and again"
import collections, sys
lines = [l for l in open(sys.argv[1]).read().splitlines()[1:] if l]
times = collections.Counter(l.split(",")[0] for l in lines)
worst = max(times.values())
print("%d lines, at most %d with one time of fix" % (len(lines), worst))
sys.exit(0 if worst <= 7 else 1)
EOF
echo PASSED
