#!/usr/bin/env bash
# Sets zoqiinfo's median wall time against the floor's (bench/floor/floor.cpp:
# load the executable, call the entry, set up the instrument, or every
# instrument class of a component module, unload) on the example plug-ins of
# both kinds and on a component module with 10,000 parameters, and prints
# both peak memories. Goals: a ratio of at most 1.10 on the examples, 1.5 on
# the large module. The figures are printed, not asserted.
#   RUNS=200          timed runs of each program per plug-in (after 3 warm-ups)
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
cmake --build "$dir" -j"$(nproc)" --target zoqiinfo zoq_floor zoq_floor_runner \
  example_legacy_pocket_synth example_component_duo_synth fixture_component >/dev/null

# The info file goes to a memory file system when there is one: the disk's
# cost is not the probe's (truncating a file on ext4 alone can take longer
# than a whole probe run).
scratch=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
work=$(mktemp -d -p "$scratch")
trap 'rm -rf "$work"' EXIT
plugins="$dir/plugins"

# The large module: the configurable component test module, told to make
# 10,000 automatable parameters in 100 chains of units, 3 deep.
large="$work/Large.zoq3"
cp -r "$plugins/fixtures/component/Fixture.zoq3" "$large"
mkdir -p "$large/Contents/Resources"
cat >"$large/Contents/Resources/fixture.json" <<'JSON'
{"classes": [{"cid": "Large", "name": "Large", "ownController": true,
              "generate": {"units": 300, "parameters": 10000, "depth": 3}}]}
JSON

executable() { ls "$1"/Contents/*-linux/*.so | head -1; }

printf '%-22s %10s %10s %7s %10s %10s\n' "plug-in" "probe ms" "floor ms" "ratio" "probe KB" "floor KB"
# The floor opens the bundle as any probe must here (its Info.plist names
# the executable); the "(.so given)" rows hand it the executable directly,
# which no probe of a bundle can do, to show what that list costs.
run() {
  local label=$1 kind=$2 plugin=$3
  "$dir/bench/zoq_floor_runner" "$runs" "$label" \
    -- "$dir/bin/zoqiinfo" "$4" "$work/info.txt" \
    -- "$dir/bench/zoq_floor" "$kind" "$plugin"
}
for example in "PocketSynth legacy PocketSynth.bundle" "DuoSynth component DuoSynth.zoq3"; do
  set -- $example
  bundle="$plugins/examples/$3"
  run "$1 ($2)" "$2" "$bundle" "$bundle"
  run "  (.so given)" "$2" "$(executable "$bundle")" "$bundle"
done
run "10,000 parameters" component "$large" "$large"
# The fixture module logs what it does; keep that out of the next run.
rm -f "$large/Contents/Resources/fixture.log"
echo "goals: ratio <= 1.10 on the examples, <= 1.5 on the large module"
