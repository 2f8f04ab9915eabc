#!/usr/bin/env bash
# run.sh [BUILD_DIR]: how much a parallel scan gains. Scans 64 legacy test
# plug-ins whose probe takes about 100 ms each (the entry of ScanSlow.bundle
# sleeps that long), once with --jobs 1 and once with --jobs 8, and prints
# both wall times, their ratio and the number of cores. The goal: a ratio of
# at least 5 on 8 cores or more, at least 0.6 x cores on fewer.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
count=64

cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" --target zoqiscan zoqiinfo fixture_scan_Slow -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The bundle's executable is named after the bundle, so the copies keep the
# name and differ by folder.
for i in $(seq -w 1 "$count"); do
  mkdir -p "$work/plugins/$i"
  cp -r "$build/plugins/fixtures/scanner/ScanSlow.bundle" "$work/plugins/$i/"
done

# Wall time of one scan in microseconds; checks that every plug-in was probed.
scan() {
  local jobs=$1 start end probed
  start=${EPOCHREALTIME/./}
  "$build/bin/zoqiscan" --quiet --jobs "$jobs" "$work/plugins" >"$work/out-$jobs.json"
  end=${EPOCHREALTIME/./}
  probed=$(grep -c '"status": "probed"' "$work/out-$jobs.json" || true)
  if [ "$probed" -ne "$count" ]; then
    echo "scan with --jobs $jobs probed $probed of $count plug-ins" >&2
    exit 1
  fi
  echo $((end - start))
}

cores=$(nproc)
serial=$(scan 1)
parallel=$(scan 8)
awk -v s="$serial" -v p="$parallel" -v c="$cores" -v n="$count" 'BEGIN {
  ratio = s / p
  goal = (c >= 8) ? 5 : 0.6 * c
  printf "scan of %d plug-ins of ~100 ms each on %d cores\n", n, c
  printf "  --jobs 1: %.2f s\n  --jobs 8: %.2f s\n", s / 1e6, p / 1e6
  printf "  ratio: %.2f (goal: at least %.1f) %s\n", ratio, goal, (ratio >= goal ? "met" : "NOT MET")
}'
