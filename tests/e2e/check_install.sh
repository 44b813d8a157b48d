#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that a desktop finds the program:
# the executable, its menu entry and its icon in every size, in the standard places.
# Usage: check_install.sh <build dir>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install: $*" >&2; exit 1; }
[ -x "$prefix/bin/kestrane" ] || fail "bin/kestrane missing or not executable"
entry=$prefix/share/applications/org.kestrane.Kestrane.desktop
[ -f "$entry" ] || fail "share/applications/org.kestrane.Kestrane.desktop missing"
grep -qx 'Exec=kestrane' "$entry" || fail "the menu entry does not start kestrane"
grep -qx 'Icon=kestrane' "$entry" || fail "the menu entry does not name the icon kestrane"
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/kestrane.png
  [ -f "$icon" ] || fail "icon missing: ${size}x${size}"
  # A PNG whose header states the size of its folder.
  header=$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')
  [ "$header" = "$(printf '%08x%08x' "$size" "$size")" ] || fail "icon ${size}x${size} has the wrong size"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
echo "install: executable, menu entry and 7 icon sizes in place"
