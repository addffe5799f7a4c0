#!/usr/bin/env bash
# scripts/check-layers over small trees of its own: each row puts one
# include into one file and expects the check to pass or to name that file.
set -uo pipefail
check=${1:?usage: check_layers_test.sh path/to/check-layers}
tmp=$(mktemp -d /tmp/fdlayersXXXXXX)
trap 'rm -rf "$tmp"' EXIT

# | legend | file | include line | expected (pass / fail) |
rows=(
  "down the layers|app/a.cpp|#include \"sensor/library.h\"|pass"
  "same layer|drivers/d.cpp|#include \"drivers/uart.h\"|pass"
  "system header|platform/p.cpp|#include <sys/ioctl.h>|pass"
  "library header with a folder|app/w.cpp|#include <final/final.h>|pass"
  "sim beside, on the core|sim/s.cpp|#include \"sensor/records.h\"|pass"
  "tests include anything|tests/t.cpp|#include \"sim/wire.h\"|pass"
  "drivers into sensor|drivers/comm.cpp|#include \"sensor/library.h\"|fail"
  "platform into drivers|platform/x.cpp|#  include <drivers/uart.h>|fail"
  "sensor into app|sensor/s.h|#include \"app/startup.h\"|fail"
  "tools into app|tools/dump/d.cpp|#include \"app/config_file.h\"|fail"
  "tools into sim|tools/dump/d.cpp|#include \"sim/wire.h\"|fail"
  "app into sim|app/m.cpp|#include \"sim/sensor.h\"|fail"
  "core into tests|sensor/r.cpp|#include \"tests/support/temp_dir.h\"|fail"
)

passed=0 failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r legend file text expected <<<"$row"
  tree="$tmp/tree$passed$failed"
  mkdir -p "$tree/$(dirname "$file")"
  printf '// one include\n%s\n' "$text" >"$tree/$file"
  out=$("$check" "$tree" 2>&1)
  rc=$?
  if [ "$expected" = pass ] && [ $rc -eq 0 ]; then
    passed=$((passed + 1))
  elif [ "$expected" = fail ] && [ $rc -ne 0 ] && grep -q "^$file:2:" <<<"$out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $legend (exit $rc): $out"
  fi
  rm -rf "$tree"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
