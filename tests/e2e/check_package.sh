#!/usr/bin/env bash
# Builds the Debian package with scripts/package and checks it as a user's machine would
# get it: unpacked into a temporary root, its files, its control fields (run-time
# dependencies computed from the linked libraries, plus the HTTP library opened at run
# time), the software-centre entry and the menu entry validated, the packaged program
# answering --version, and lintian without errors (its warnings are printed).
# Usage: check_package.sh <source dir> <version>
set -euo pipefail
src=$1
version=$2
fail() { echo "package: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps readelf lintian appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done

deb=$("$src/scripts/package" | tail -n 1)
[ "$(basename "$deb")" = "kestrane_${version}_amd64.deb" ] || fail "unexpected package name: $deb"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

id=org.kestrane.Kestrane
for f in usr/bin/kestrane usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/doc/kestrane/copyright usr/share/doc/kestrane/changelog.gz \
         usr/share/man/man1/kestrane.1.gz; do
  [ -f "$root/$f" ] || fail "$f missing"
done
for size in 16 24 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/kestrane.png" ] || fail "icon ${size}x${size} missing"
done
[ -x "$root/usr/bin/kestrane" ] || fail "usr/bin/kestrane is not executable"
stray=$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -path './usr/share/*')
[ -z "$stray" ] || fail "files outside usr/bin and usr/share: $stray"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# Versions in every library dependency show they came from the shared-library tables.
for lib in 'libc6 (>= ' 'libqt6widgets6 (>= ' 'libcurl4 (>= '; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# The HTTP library is opened at run time, so no link table shows it: the package names it.
if readelf -d "$root/usr/bin/kestrane" | grep -q 'NEEDED.*libcurl'; then
  fail "usr/bin/kestrane links libcurl, which it should open only on the first request"
fi
[[ "$depends" == *'libcurl4 (>= 7.85.0)'* ]] || fail "Depends lacks the HTTP library it opens: $depends"
[[ "$depends" != *libasan* && "$depends" != *libubsan* ]] || fail "a sanitizer build was packaged: $depends"

# Every dependency can be met from Debian's archive (a dry run; nothing is installed).
sim=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) ||
  fail "its dependencies cannot be installed: $sim"
grep -q '^Inst kestrane ' <<<"$sim" || fail "apt would not install it: $sim"

got=$(env -u DISPLAY "$root/usr/bin/kestrane" --version) || fail "the packaged program does not start"
[ "$got" = "Kestrane $version" ] || fail "the packaged program says '$got'"

appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "$(appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml")"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the software-centre entry has no release $version"
desktop-file-validate "$root/usr/share/applications/$id.desktop"

report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)
warnings=$(grep -c '^W: ' <<<"$report" || true)
[ -n "$report" ] && echo "$report"
grep -q '^E: ' <<<"$report" && fail "lintian reports errors"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, lintian: no errors, $warnings warnings"
echo "package: Depends: $depends"
