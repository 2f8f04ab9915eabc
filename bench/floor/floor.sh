#!/usr/bin/env bash
# Sets zoqiinfo's median wall time against two floors (bench/floor/floor.cpp)
# on the example plug-ins of both kinds and on a component module with
# 10,000 parameters, all timed in one run, and prints the peak memories:
#   floor  load the executable, call the entry, set up the instrument, or
#          every instrument class of a component module, unload;
#   fair   the same, and every request the probe makes of the plug-in, and
#          the probe's info file, byte for byte, written in one write (the
#          script checks the two files agree), so "fair x" is the probe's
#          own cost;
#   repl   the fair floor writing its one write to a new file renamed over
#          the output, as the probe replaces a file so that no reader ever
#          finds it cut: "repl x" leaves out what that safety costs at least.
# Goals: "fair x" at most 1.05 on the examples and 1.10 on the large module;
# "floor x" at most 1.10 on the examples. The figures are printed, not
# asserted.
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

printf '%-22s %9s %9s %9s %9s %7s %7s %7s %8s %8s %8s %8s\n' "plug-in" "probe ms" "floor ms" "fair ms" \
  "repl ms" "floor x" "fair x" "repl x" "probe KB" "floor KB" "fair KB" "repl KB"
# The floors open the bundle as any probe must here (its Info.plist names
# the executable); the "(.so given)" rows hand them the executable directly,
# which no probe of a bundle can do, to show what that list costs.
run() {  # LABEL KIND PLUGIN_FOR_THE_FLOORS PLUGIN_FOR_THE_PROBE
  local label=$1 kind=$2 plugin=$3
  # The fair floor must write what the probe writes, or its time says
  # nothing. Given the executable alone, it has no Info.plist to take a
  # legacy bundle's name from, so there the name line may differ.
  "$dir/bin/zoqiinfo" "$4" "$work/info.txt"
  "$dir/bench/zoq_floor" "$kind" "$plugin" "$work/fair.txt"
  if [ "$plugin" = "$4" ] && ! cmp -s "$work/info.txt" "$work/fair.txt"; then
    echo "$label: the fair floor's file differs from the probe's" >&2
    exit 1
  fi
  "$dir/bench/zoq_floor_runner" "$runs" "$label" \
    -- "$dir/bin/zoqiinfo" "$4" "$work/info.txt" \
    -- "$dir/bench/zoq_floor" "$kind" "$plugin" \
    -- "$dir/bench/zoq_floor" "$kind" "$plugin" "$work/fair.txt" \
    -- "$dir/bench/zoq_floor" "$kind" "$plugin" "$work/replaced.txt" replace
  # The fixture module logs what it does; keep that out of the next run.
  rm -f "$4/Contents/Resources/fixture.log"
}
for example in "PocketSynth legacy PocketSynth.bundle" "DuoSynth component DuoSynth.zoq3"; do
  set -- $example
  bundle="$plugins/examples/$3"
  run "$1 ($2)" "$2" "$bundle" "$bundle"
  run "  (.so given)" "$2" "$(executable "$bundle")" "$bundle"
done
run "10,000 parameters" component "$large" "$large"
echo "goals: fair x <= 1.05 on the examples, <= 1.10 on the large module; floor x <= 1.10 on the examples"
echo "(repl x: against a fair floor that also writes through a new file renamed over the output, as the probe does)"
