#!/usr/bin/env bash
# check_package.sh CPACK BUILD_DIR WORK_DIR VERSION PLUGIN_DIR
# Makes the Debian package of the build in BUILD_DIR (as scripts/package.sh
# does) into WORK_DIR and checks it: its Debian name, its fields, that it
# holds exactly the programs, their manual pages, the completion and the
# schemas of the document and the events, and the scan's documentation
# where its manual page says, and that the programs it holds run (a scan
# of the examples with the probe beside the scanner).
set -euo pipefail
cpack=$1 build=$2 work=$3 version=$4 plugins=$5

fail() { echo "debian package: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }

arch=$(dpkg --print-architecture)
deb="$work/zoqiinfo_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zoqiinfo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
for library in libc6 libstdc++6 libplist; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

expected="./usr/bin/zoqiinfo
./usr/bin/zoqiscan
./usr/libexec/zoqiinfo/zoqiinit
./usr/share/bash-completion/completions/zoqiscan
./usr/share/doc/zoqiinfo/report.png
./usr/share/doc/zoqiinfo/scanning.md
./usr/share/man/man1/zoqiinfo.1.gz
./usr/share/man/man1/zoqiscan.1.gz
./usr/share/zoqiinfo/events.schema.json
./usr/share/zoqiinfo/scan.schema.json"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files"

dpkg-deb -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/zoqiinfo" --version)" = "zoqiinfo $version" ] || fail "zoqiinfo --version"
[ "$("$work/root/usr/bin/zoqiscan" --version)" = "zoqiscan $version" ] || fail "zoqiscan --version"
"$work/root/usr/bin/zoqiscan" --quiet "$plugins/examples" >"$work/scan.json" || fail "the packaged scan failed"
grep -q '"status": "probed"' "$work/scan.json" || fail "the packaged probe probed nothing: $(cat "$work/scan.json")"
gzip -dc "$work/root/usr/share/man/man1/zoqiscan.1.gz" | grep -q '^\.TH' || fail "zoqiscan.1.gz is no manual page"
for schema in scan events; do
  cmp -s "$work/root/usr/share/zoqiinfo/$schema.schema.json" "$(dirname "$0")/../../schema/$schema.schema.json" ||
    fail "$schema.schema.json is not the source tree's"
done
cmp -s "$work/root/usr/share/doc/zoqiinfo/scanning.md" "$(dirname "$0")/../../doc/scanning.md" ||
  fail "scanning.md is not the source tree's"
gzip -dc "$work/root/usr/share/man/man1/zoqiscan.1.gz" | grep -q 'usr/share/doc/zoqiinfo/scanning' ||
  fail "zoqiscan(1) does not point to the installed scanning.md"
echo "debian package: $(basename "$deb") holds both programs, their pages, the completion, the schemas and scanning.md; Depends: $depends"
