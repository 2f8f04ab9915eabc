#!/usr/bin/env bash
# Times the describing form of the probe against the two-argument form, side
# by side in one run (bench/floor's runner: medians, rounds that rotate the
# order), on the example plug-ins of both kinds, on a component module with
# one instrument class of 10,000 parameters, and, for what describing the
# classes that are no instruments costs, on the same module whose one class
# is an effect and on a legacy effect. Prints each form's median wall time,
# the ratio of the describing form's to the two-argument form's, and both
# peak memories. Goal: a ratio of at most 1.05 on an instrument. The figures
# are printed, not asserted.
#   RUNS=200          timed runs of each form per plug-in (after 3 warm-ups)
#   BENCH_BUILD_DIR=build-bench   a normal optimised build (made when needed):
#                 absolute, or relative to the current folder; by default
#                 build-bench in the source tree
set -euo pipefail
caller=$PWD
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
runs=${RUNS:-200}
dir=${BENCH_BUILD_DIR:-$top/build-bench}
case $dir in
  /*) ;;
  *) dir=$caller/$dir ;;
esac
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOQ_BUILD_TESTS=ON >/dev/null
cmake --build "$dir" -j8 --target zoqiinfo zoq_floor_runner example_legacy_pocket_synth \
  example_component_duo_synth fixture_component zoq_describe_fixtures >/dev/null

# Both files go to a memory file system when there is one: the disk's cost
# is not the probe's.
scratch=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
work=$(mktemp -d -p "$scratch")
trap 'rm -rf "$work"' EXIT
plugins="$dir/plugins"

# The configurable component test module with one class of 10,000
# automatable parameters in 100 chains of units, 3 deep (as bench/floor).
make_large() {  # NAME SUB_CATEGORIES
  local bundle="$work/$1.zoq3"
  cp -r "$plugins/fixtures/component/Fixture.zoq3" "$bundle"
  mkdir -p "$bundle/Contents/Resources"
  printf '{"classes": [{"cid": "%s", "name": "%s", "subCategories": "%s", "ownController": true,
    "generate": {"units": 300, "parameters": 10000, "depth": 3}}]}\n' "$1" "$1" "$2" \
    >"$bundle/Contents/Resources/fixture.json"
  echo "$bundle"
}
large=$(make_large Large Instrument)
large_effect=$(make_large LargeEffect Fx)
legacy_effect="$work/LegacyEffect.bundle"
cp -r "$plugins/fixtures/describe/LegacyEffect.bundle" "$legacy_effect"

# Both forms must give one result and one info file, or the times say
# nothing: checked once before the timing.
check() {  # PLUGIN
  local two=0 described=0
  "$dir/bin/zoqiinfo" "$1" "$work/two.txt" 2>/dev/null || two=$?
  "$dir/bin/zoqiinfo" --describe "$work/description.jsonl" "$1" "$work/described.txt" 2>/dev/null || described=$?
  if [ "$two" -ne "$described" ]; then
    echo "$1: the forms answer $two and $described" >&2
    exit 1
  fi
  if [ -e "$work/two.txt" ] && ! cmp -s "$work/two.txt" "$work/described.txt"; then
    echo "$1: the forms' info files differ" >&2
    exit 1
  fi
  rm -f "$work/two.txt" "$work/described.txt"
  echo "$two"
}

# The runner takes only runs that answer 0; an effect's 8 is its answer.
# The wrapper (the same for both forms) answers 0 when the probe answers
# CODE, and keeps the probe's line on standard error out of the figures.
status_wrapper() {  # CODE
  local code=$1
  printf '#!/bin/sh\n"$@" 2>/dev/null\n[ $? -eq %d ]\n' "$code" >"$work/expect$code.sh"
  chmod +x "$work/expect$code.sh"
  echo "$work/expect$code.sh"
}

printf '%-22s %12s %10s %7s %12s %10s %6s\n' "plug-in" "describe ms" "plain ms" "ratio" "describe KB" "plain KB" "code"
run() {  # LABEL PLUGIN
  local code
  code=$(check "$2")
  local describe=("$dir/bin/zoqiinfo" --describe "$work/description.jsonl" "$2" "$work/info.txt")
  local plain=("$dir/bin/zoqiinfo" "$2" "$work/info.txt")
  if [ "$code" -ne 0 ]; then
    local wrapper
    wrapper=$(status_wrapper "$code")
    describe=("$wrapper" "${describe[@]}")
    plain=("$wrapper" "${plain[@]}")
  fi
  # The runner prints: label, the two medians, their ratio, the two peaks.
  "$dir/bench/zoq_floor_runner" "$runs" "$1" -- "${describe[@]}" -- "${plain[@]}" |
    awk -v code="$code" '{ printf "%-22s %12s %10s %7.3f %12s %10s %6s\n", $1, $2, $3, $4, $5, $6, code }'
  rm -f "$2/Contents/Resources/fixture.log" "$2/Contents/Resources/log"
}
run PocketSynth "$plugins/examples/PocketSynth.bundle"
run DuoSynth "$plugins/examples/DuoSynth.zoq3"
run 10k-instrument "$large"
run 10k-effect "$large_effect"
run LegacyEffect "$legacy_effect"
echo "ratio: describing form / two-argument form; goal: at most 1.05 on an instrument"
echo "(an effect answers 8 in both forms; only the describing form reads its parameters)"
