#!/usr/bin/env bash
# The real program's command line: --version and --help answer without a display and leave
# the data folder untouched; an unknown option ends with a message and exit code 2.
# Usage: command_line.sh <kestrane> <version>
set -uo pipefail
app=$1
version=$2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
fail() { echo "command-line: $*" >&2; exit 1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$data" "$app" "$@" >"$data.out" 2>"$data.err"; }

run --version; rc=$?
[ $rc -eq 0 ] || fail "--version ended with $rc"
[ "$(cat "$data.out")" = "Kestrane $version" ] || fail "--version printed '$(cat "$data.out")'"

run --help; rc=$?
[ $rc -eq 0 ] || fail "--help ended with $rc"
grep -q -- '--version' "$data.out" || fail "--help does not mention --version"

run --no-such-flag; rc=$?
[ $rc -eq 2 ] || fail "an unknown option ended with $rc, not 2"
grep -q -- '--no-such-flag' "$data.err" || fail "the message does not name the option: $(cat "$data.err")"
[ ! -s "$data.out" ] || fail "an unknown option printed to standard output"

[ -z "$(ls -A "$data")" ] || fail "the data folder was written: $(ls -A "$data")"
rm -f "$data.out" "$data.err"
echo "command-line: --version, --help and an unknown option answer as expected"
