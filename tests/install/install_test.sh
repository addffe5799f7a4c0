#!/usr/bin/env bash
# Usage: install_test.sh BUILD_DIR CAPTURE
# Installs the build into a temporary prefix, then builds the Debian package,
# checks its metadata and contents and installs it into a temporary root.
set -euo pipefail
build=$1 capture=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
programs=(fixdesk fixdesk6 fixdesk-sim fixdesk-dump)
pages=(fixdesk fixdesk6 fixdesk-sim fixdesk-dump)

check_tree() {  # root of an installed tree (with usr/ or a prefix)
  local root=$1
  for p in "${programs[@]}"; do [ -x "$root/bin/$p" ] || fail "$root/bin/$p missing"; done
  # Manual pages compressed, as Debian keeps them.
  for m in "${pages[@]}"; do
    [ -f "$root/share/man/man1/$m.1.gz" ] || fail "manual page $m.1.gz missing"
  done
  for f in README.md copyright changelog.gz; do
    [ -f "$root/share/doc/fixdesk/$f" ] || fail "share/doc/fixdesk/$f missing"
  done
  for m in fixdesk fixdesk-sim fixdesk-dump; do
    local page=$tmp/$m.1
    zcat "$root/share/man/man1/$m.1.gz" >"$page"
    grep -q '@PROJECT_VERSION@' "$page" && fail "$m.1 has no version filled in"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
      grep -q "^\.SH \"\?$section\"\?\$" "$page" || fail "$m.1 lacks the section $section"
    done
    local warnings
    warnings=$(groff -man -ww -z "$page" 2>&1) || true
    [ -z "$warnings" ] || fail "$m.1: $warnings"
  done
  for section in FILES ENVIRONMENT; do
    grep -q "^\.SH $section\$" "$tmp/fixdesk.1" || fail "fixdesk.1 lacks $section"
  done
  # An installed program runs on its own: decode a capture.
  "$root/bin/fixdesk-dump" "$capture" | grep -q '0x84' || fail "installed fixdesk-dump decodes nothing"
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
check_tree "$tmp/prefix"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >/dev/null
deb=$(ls "$tmp"/pkg/*.deb)
info=$(dpkg-deb -I "$deb")
depends=$(printf '%s\n' "$info" | sed -n 's/^ Depends: //p')
# A statically linked monitor needs no terminal or mouse libraries.
libs=(libc6 libtinfo6 libgpm2)
readelf -l "$tmp/prefix/bin/fixdesk" | grep -q 'program interpreter' || libs=(libc6)
for lib in "${libs[@]}"; do
  [[ $depends == *"$lib"* ]] || fail "package does not depend on $lib: '$depends'"
done
printf '%s\n' "$info" | grep -q '^ Package: fixdesk$' || fail "package name"
# The README names every package the package depends on.
readme=$(dirname "$0")/../../README.md
for dep in $(sed 's/([^)]*)//g; s/,/ /g' <<<"$depends"); do
  grep -q "\`$dep\`" "$readme" || fail "README does not name the dependency $dep ('$depends')"
done
# No lintian errors (the static monitors' overrides are explained in the
# package's override file).
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$tmp/lintian.txt" 2>&1 || fail "lintian: $(cat "$tmp/lintian.txt")"
fi
contents=$(dpkg-deb -c "$deb")
for p in "${programs[@]}"; do
  grep -q "usr/bin/$p\$" <<<"$contents" || fail "package lacks usr/bin/$p"
done

# Install it with dpkg into a private root with its own package database.
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --no-triggers -i "$deb" >/dev/null 2>&1 \
  || dpkg --root="$root" --force-depends --force-script-chrootless --no-triggers -i "$deb"
dpkg --root="$root" -s fixdesk | grep -q '^Status: install ok installed' || fail "dpkg does not list it installed"
check_tree "$root/usr"
echo "install test passed"
