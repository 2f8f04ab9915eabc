#!/usr/bin/env bash
# run.sh [N]: the scanner's peak memory on one plug-in with N parameters
# (default 2,000,000; goal: at most about 100 bytes a parameter, and at most
# 512 MiB for 2,000,000). The configurable legacy test plug-in is told to
# make N automatable parameters; the probe runs on it once, and the scan is
# then timed with a stand-in probe that copies that info file, so that the
# figure is the scanner's own (a process's peak as /usr/bin/time reports it
# includes its largest child's). Prints figures only, nothing asserted.
#   BENCH_BUILD_DIR=build-bench   an optimised build, made when needed
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
count=${1:-2000000}
dir=$(realpath -m "${BENCH_BUILD_DIR:-build-bench}")

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOQ_BUILD_TESTS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target zoqiscan zoqiinfo fixture_legacy_main >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/scan-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The bundle keeps its executable's name; its log is a folder, so the
# plug-in logs nothing.
bundle="$work/tree/LegacyMain.bundle"
mkdir -p "$work/tree"
cp -r "$dir/plugins/fixtures/LegacyMain.bundle" "$bundle"
mkdir -p "$bundle/Contents/Resources/log"
printf 'count %d\nautomatable 0 %d\n' "$count" $((count - 1)) >"$bundle/Contents/Resources/config"

echo "probing a plug-in with $count parameters..."
probe_kb=$(/usr/bin/time -f %M "$dir/bin/zoqiinfo" "$bundle" "$work/made.info" 2>&1 >/dev/null | tail -1)
info_bytes=$(stat -c %s "$work/made.info")
# The scan runs the describing form: the stand-in copies a description too.
"$dir/bin/zoqiinfo" --describe "$work/made.description" "$bundle" "$work/described.info" || true

cat >"$work/copy.sh" <<SCRIPT
#!/bin/sh
if [ "\$1" = --describe ]; then cp '$work/made.description' "\$2"; shift 2; fi
cp '$work/made.info' "\$2"
SCRIPT
chmod +x "$work/copy.sh"
scan_kb=$(/usr/bin/time -f %M "$dir/bin/zoqiscan" --quiet --probe "$work/copy.sh" --output "$work/scan.json" \
  "$work/tree" 2>&1 | tail -1)
status=$(grep -m1 '"status"' "$work/scan.json" | tr -d ' ,')

printf '%-34s %s\n' "parameters" "$count"
printf '%-34s %s\n' "entry" "$status"
printf '%-34s %s bytes\n' "info file" "$info_bytes"
printf '%-34s %s bytes\n' "document" "$(stat -c %s "$work/scan.json")"
printf '%-34s %s KiB\n' "probe's peak (zoqiinfo)" "$probe_kb"
printf '%-34s %s KiB\n' "scanner's peak (zoqiscan)" "$scan_kb"
awk -v kb="$scan_kb" -v n="$count" 'BEGIN { printf "%-34s %.1f\n", "scanner bytes per parameter", kb * 1024 / n }'
