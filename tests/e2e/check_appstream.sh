#!/usr/bin/env bash
# The software-centre entry as built: valid without network access, its id matching the
# menu entry, its newest release the project's version.
# Usage: check_appstream.sh <metainfo file> <desktop entry> <version>
set -euo pipefail
metainfo=$1
entry=$2
version=$3
fail() { echo "appstream: $*" >&2; exit 1; }
command -v appstreamcli >/dev/null || fail "appstreamcli is missing (scripts/install-deps installs it)"
appstreamcli validate --no-net "$metainfo" || fail "validation failed"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
[ "$id.desktop" = "$(basename "$entry")" ] || fail "id $id does not match the menu entry $(basename "$entry")"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "no launchable $id.desktop"
first=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1)
[ "$first" = "<release version=\"$version\"" ] || fail "newest release is $first, not $version"
for lang in "" 'xml:lang="zh-CN"'; do
  grep -q "<summary${lang:+ $lang}>" "$metainfo" || fail "no summary ${lang:-in English}"
  grep -q "<p${lang:+ $lang}>" "$metainfo" || fail "no description ${lang:-in English}"
done
echo "appstream: $id valid, release $version"
