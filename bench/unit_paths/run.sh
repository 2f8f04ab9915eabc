#!/usr/bin/env bash
# run.sh: unit-path cost of the component reader. Times zoqiinfo on a test
# module of 100,000 parameters spread over 10,000 units and on the same
# parameters spread over 100 units, every parameter 8 units deep in both (so
# both write the same amount), and prints the first time divided by the
# second. The ratio stays near 1 when finding a parameter's units does not
# depend on how many units the controller has; the goal is below 1.5.
# Figures only, nothing asserted.
#   RUNS=5                        runs of each, the best one counted
#   BENCH_BUILD_DIR=build-bench   an optimised build (made when needed):
#                                 absolute, or relative to the source tree
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
runs=${RUNS:-5}
build=$(realpath -m "${BENCH_BUILD_DIR:-build-bench}")
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOQ_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target zoqiinfo fixture_component -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lays out a copy of the test module whose one instrument class makes up its
# units and parameters: chains of DEPTH units below one root.
make_module() {  # NAME UNITS
  local bundle=$work/$1.zoq3
  cp -r "$build/plugins/fixtures/component/Fixture.zoq3" "$bundle"
  mkdir -p "$bundle/Contents/Resources"
  printf '{"classes":[{"cid":"Bench","name":"Bench","ownController":true,"generate":{"units":%d,"parameters":100000,"depth":8}}]}\n' \
    "$2" >"$bundle/Contents/Resources/fixture.json"
}

# Best of RUNS runs, in nanoseconds.
best_time() {  # BUNDLE
  local best=0 start end
  for _ in $(seq 1 "$runs"); do
    start=$(date +%s%N)
    "$build/bin/zoqiinfo" "$1" "$work/info.txt"
    end=$(date +%s%N)
    if [ "$best" -eq 0 ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  echo "$best"
}

make_module Wide 10000
make_module Narrow 100
wide=$(best_time "$work/Wide.zoq3")
wide_lines=$(wc -l <"$work/info.txt")
narrow=$(best_time "$work/Narrow.zoq3")
narrow_lines=$(wc -l <"$work/info.txt")
[ "$wide_lines" -eq "$narrow_lines" ] || { echo "the two info files differ in length" >&2; exit 1; }

awk -v w="$wide" -v n="$narrow" -v lines="$wide_lines" 'BEGIN {
  printf "100000 parameters, 8 units deep, %d info file lines each\n", lines
  printf "  over 10,000 units: %.1f ms\n", w / 1e6
  printf "  over 100 units:    %.1f ms\n", n / 1e6
  printf "ratio: %.2f (goal: below 1.5) %s\n", w / n, (w / n < 1.5 ? "met" : "NOT MET")
}'
