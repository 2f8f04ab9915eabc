#!/usr/bin/env bash
# run.sh: how much a parallel scan gains. Scans two libraries of legacy test
# plug-ins, each with --jobs 1 and with --jobs 8, and prints the wall times,
# their ratios and the number of cores:
#   waiting  64 copies of ScanSlow.bundle, whose entry sleeps 100 ms: what
#            running probes side by side gains when plug-ins wait;
#   working  128 copies of ScanBusy.bundle, whose entry spends 5 ms of
#            processor time: what it gains when they work, which a scanner
#            that runs its probes on one core at a time cannot show.
# The goal for both: a ratio of at least 5 on 8 cores or more, at least
# 0.6 x cores on fewer. Figures only, nothing asserted.
#   RUNS=1                        scans of each, the best one counted
#   BENCH_BUILD_DIR=build-bench   an optimised build (made when needed):
#                                 absolute, or relative to the source tree
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
runs=${RUNS:-1}
build=$(realpath -m "${BENCH_BUILD_DIR:-build-bench}")

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOQ_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target zoqiscan zoqiinfo fixture_scan_Slow fixture_scan_Busy -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lays out COUNT copies of BUNDLE under $work/NAME. The bundle's executable
# is named after the bundle, so the copies keep the name and differ by folder.
library() {  # NAME BUNDLE COUNT
  local i
  for i in $(seq -w 1 "$3"); do
    mkdir -p "$work/$1/$i"
    cp -r "$build/plugins/fixtures/scanner/$2" "$work/$1/$i/"
  done
}

# Best wall time of RUNS scans in microseconds; checks that every plug-in
# was probed.
scan() {  # NAME COUNT JOBS
  local out=$work/$1-$3.json start end probed best=0
  for _ in $(seq 1 "$runs"); do
    start=${EPOCHREALTIME/./}
    "$build/bin/zoqiscan" --quiet --jobs "$3" "$work/$1" >"$out"
    end=${EPOCHREALTIME/./}
    probed=$(grep -c '"status": "probed"' "$out" || true)
    if [ "$probed" -ne "$2" ]; then
      echo "scan of $1 with --jobs $3 probed $probed of $2 plug-ins" >&2
      exit 1
    fi
    if [ "$best" -eq 0 ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  echo "$best"
}

cores=$(nproc)
report() {  # NAME COUNT WHAT
  local serial parallel
  serial=$(scan "$1" "$2" 1)
  parallel=$(scan "$1" "$2" 8)
  awk -v s="$serial" -v p="$parallel" -v c="$cores" -v n="$2" -v what="$3" 'BEGIN {
    ratio = s / p
    goal = (c >= 8) ? 5 : 0.6 * c
    printf "%d plug-ins that %s\n", n, what
    printf "  --jobs 1: %.2f s   --jobs 8: %.2f s   ratio: %.2f (goal: at least %.1f) %s\n",
      s / 1e6, p / 1e6, ratio, goal, (ratio >= goal ? "met" : "NOT MET")
  }'
}

library waiting ScanSlow.bundle 64
library working ScanBusy.bundle 128
echo "scans on $cores cores"
report waiting 64 "each wait 100 ms"
report working 128 "each work 5 ms on the processor"
