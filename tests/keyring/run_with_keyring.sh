#!/usr/bin/env bash
# Runs the keyring suite twice: on a private session bus with a private gnome-keyring
# (unlocked with a throw-away password), then with a session bus address nobody listens on.
# Independent of the user's own session bus and keyring.
# Usage: run_with_keyring.sh <keyring_test binary>
set -uo pipefail
bin=$1
fail() { echo "keyring: $*" >&2; exit 1; }
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

dbus-run-session -- bash -c '
  # The daemon creates the login keyring, unlocks it with the password on its input and
  # answers on this bus until it is stopped below.
  printf "kestrane-test" | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$HOME/keyring.log" 2>&1 &
  daemon=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.ListNames 2>/dev/null | grep -q "\"org.freedesktop.secrets\"" && break
    sleep 0.1
  done
  "$1" --gtest_filter="*WithKeyring*" --gtest_fail_if_no_tests
  status=$?
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  exit $status
' keyring "$bin" || exit 1

DBUS_SESSION_BUS_ADDRESS="unix:path=$home/run/no-bus-here" "$bin" --gtest_filter="*WithoutKeyring*" --gtest_fail_if_no_tests
