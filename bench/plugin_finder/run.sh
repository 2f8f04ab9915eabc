#!/usr/bin/env bash
# run.sh [N]: how long the scanner's search takes to find N bundles (default
# 20,000: hard-linked copies of the example instrument, 1,000 to a folder),
# against a stat walk of the same tree (`find DIR -printf '%s %T@\n'`), both
# warm, best of RUNS (default 7). Prints both times and their ratio; the
# scanner's whole warm rescan is to take at most 3 times the stat walk, so
# the search is to be a small part of that.
#   BENCH_BUILD_DIR=build-bench   a normal optimised build (made when needed)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
count=${1:-20000}
runs=${RUNS:-7}
dir=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j4 --target zoq_find_plugins example_legacy_pocket_synth >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bundle="$top/$dir/plugins/examples/PocketSynth.bundle"
per=1000
folders=$(((count + per - 1) / per))
mkdir -p "$work/lib/1"
for i in $(seq 1 $((count < per ? count : per))); do
  cp -al "$bundle" "$work/lib/1/PocketSynth$i.bundle"
done
for f in $(seq 2 "$folders"); do
  cp -al "$work/lib/1" "$work/lib/$f"
done
# The last folder holds what is left over.
if [ $((count % per)) -ne 0 ] && [ "$folders" -gt 1 ]; then
  for i in $(seq $((count % per + 1)) "$per"); do rm -rf "$work/lib/$folders/PocketSynth$i.bundle"; done
fi

# Best wall time of RUNS runs, in microseconds.
best_find() {
  local best=0 start end took
  for _ in $(seq 0 "$runs"); do
    start=${EPOCHREALTIME/./}
    find "$work/lib" -printf '%s %T@\n' >/dev/null
    end=${EPOCHREALTIME/./}
    took=$((end - start))
    if [ "$best" -eq 0 ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}
best_search() {
  local best=0 found took
  for _ in $(seq 0 "$runs"); do
    read -r found _ took < <("$top/$dir/bench/zoq_find_plugins" "$work/lib")
    if [ "$found" -ne "$count" ]; then
      echo "the search found $found of $count bundles" >&2
      exit 1
    fi
    if [ "$best" -eq 0 ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}

walk=$(best_find)
search=$(best_search)
entries=$(find "$work/lib" | wc -l)
awk -v n="$count" -v f="$folders" -v e="$entries" -v w="$walk" -v s="$search" 'BEGIN {
  printf "%d bundles in %d folders (%d items in the tree), warm, best of runs\n", n, f, e
  printf "  stat walk (find -printf):  %8.1f ms\n", w / 1000
  printf "  search (CPluginFinder):    %8.1f ms\n", s / 1000
  printf "  ratio search / stat walk:  %8.2f\n", s / w
}'
