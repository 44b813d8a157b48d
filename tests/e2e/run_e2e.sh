#!/usr/bin/env bash
# Runs the end-to-end check of the real program: a private X server (Xvfb), a private
# session bus for the accessibility tree the driver reads positions and texts from, and the
# driver (e2e.py) that uses the program with real X input through xdotool.
#
# Usage: run_e2e.sh <kestrane> <kestrane_demo_server> <kestrane_e2e_drag_source> <artifacts dir>
# Fails (never skips) when a tool is missing or the X server does not start.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { echo "usage: $0 <kestrane> <demo server> <drag source> <artifacts dir>" >&2; exit 2; }

fail() { echo "e2e: $*" >&2; exit 1; }
for tool in Xvfb xdotool xwd dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done
# The system interpreter: the accessibility bindings are a Debian package.
python=/usr/bin/python3
"$python" -c "import pyatspi" 2>/dev/null || fail "python3-pyatspi is missing (scripts/install-deps installs it)"

artifacts=$4
rm -rf "$artifacts"
mkdir -p "$artifacts"

xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# The server picks a free display number itself and reports it, so runs side by side never
# race for one.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$artifacts/display" >"$artifacts/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$artifacts/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
display=$(tr -dc '0-9' <"$artifacts/display" 2>/dev/null || true)
if [ -z "$display" ] || [ ! -e "/tmp/.X11-unix/X$display" ]; then
  cat "$artifacts/xvfb.log" >&2
  fail "the X server did not start"
fi
export DISPLAY=":$display"
xdotool getmouselocation >/dev/null 2>&1 || fail "cannot talk to the X server on $DISPLAY"

dbus-run-session -- "$python" "$here/e2e.py" --app "$1" --server "$2" --drag-source "$3" \
  --artifacts "$artifacts" --scripts "$here/../../scripts"
