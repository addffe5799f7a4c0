#!/usr/bin/env bash
# The monitor window as a user sees it: the program in a tmux pane (80x25)
# against the simulator. The live position appears, the satellite table
# fills after a cycle, an almanac load runs through its status texts a
# minute after the start, and after Alt-X the initialization data file holds
# the 32 pages with the three flags.
#   monitor_e2e.sh PROGRAM SIMULATOR EDITION
set -uo pipefail
program=$1 sim=$2 edition=$3

name=monitor_e2e
source "$(dirname "$0")/pane.sh"

sim_edition=()
[ "$edition" = 106 ] && sim_edition=(--edition 106)
"$sim" --link "$dir/gps" "${sim_edition[@]}" --start warm --warm-fix-delay 1 \
  --lat -33.5 --lon 151.25 --alt 100 --speed 10 --answer-delay 250 \
  --transcript "$dir/transcript.txt" >"$dir/sim.out" 2>&1 &
sim_pid=$!
wait_for "[ -e '$dir/gps' ]" 5 || fail "the simulator did not start"

tmux -L "$socket" new-session -d -s T -x 80 -y 25 \
  "cd '$dir' && TERM=tmux-256color FIXDESK_HOME='$dir' '$program' -c '$dir/gps' -i '$dir/gpsinit.dat'; echo EXITED rc=\$?; sleep 600"
log_pane

# Window (x, y) is screen column x + 1, row y + 2.
wait_for "screen | grep -q 'FIELDNAV APPLICATION DEMONSTRATION'" 15 || fail "no monitor window"
# A first start creates the configuration file and says so in a box.
wait_for "screen | grep -q 'Does Not Exist'" 15 || fail "no notice of the new configuration file"
tmux -L "$socket" send-keys -t T Enter
wait_for "! screen | grep -q 'Does Not Exist'" 5 || fail "the configuration notice did not close"
wait_for "cells 8 18 19 | grep -qE \"^33°(29|30)\\.[0-9]{4}' South  \$\"" 15 ||
  fail "no latitude at (17,6)"
[ "$(cells 10 18 6)" != "      " ] || fail "no altitude at (17,8)"
cells 9 61 12 | grep -q "  MPH  " || fail "no speed at (60,7)"

# The first satellite cycle ends with the table drawn in rows 12..
wait_for "cells 14 5 3 | grep -q '^#[ 0-9][0-9]$'" 20 || fail "the satellite table did not fill"
cells 14 18 6 | grep -q '°$' || fail "no elevation at (17,12)"

# A minute after the start the almanac load runs: the simulator's
# transcript keeps every page it was asked for, the pane's log every text
# drawn at (50,3) (each stands only while its request waits, a quarter
# second, and from the second page on only the page's number is redrawn).
fail_details() {
  echo "--- page requests:"
  grep -a ' RX 38 ' "$dir/transcript.txt" | tail -n 5
}
wait_for "grep -q ' RX 38 page .* type=5 ' '$dir/transcript.txt'" 90 || fail "the load did not reach the health page"
python3 - "$dir/transcript.txt" <<'EOF' || fail "the load did not ask for every almanac page before the health page"
import re, sys
asked = [tuple(map(int, m)) for m in re.findall(r" RX 38 page len=3 op=1 type=(\d+) sv=(\d+)", open(sys.argv[1]).read())]
before = asked[:asked.index((5, 0))]
sys.exit(0 if {sv for t, sv in before if t == 2} == set(range(1, 33)) else 1)
EOF
wait_for "grep -aq 'Health Page Requested' '$dir/pane.log'" 5 || fail "no health page text at (50,3)"
grep -aq 'Alm Page # 1 Requested' "$dir/pane.log" || fail "no page request text at (50,3)"
if [ "$edition" = 106 ]; then
  wait_for "[ \"\$(cells 5 51 23)\" = 'Almanac Load Completed ' ]" 10 || fail "no completion text"
else
  wait_for "[ \"\$(cells 5 51 23)\" = '                       ' ]" 10 || fail "the status area was not blanked"
  [ "$(cells 6 12 14)" = "Almanac OK    " ] || fail "no almanac state at (11,4)"
fi

tmux -L "$socket" send-keys -t T M-x
wait_for "screen | grep -q 'EXITED rc=0'" 15 || fail "Alt-X did not end the program with 0"
python3 - "$dir/gpsinit.dat" <<'EOF' || fail "the stored almanac is incomplete"
import struct, sys
d = open(sys.argv[1], "rb").read()
mask = struct.unpack_from("<I", d, 2472)[0]
flags = list(d[2476:2479])
pages = [d[k * 70 + 1] == 2 and d[k * 70 + 2] == k + 1 for k in range(32)]
ok = len(d) == 2500 and mask == 0xFFFFFFFF and flags == [1, 1, 1] and all(pages)
print("mask %08X flags %s" % (mask, flags))
sys.exit(0 if ok else 1)
EOF
echo PASSED
