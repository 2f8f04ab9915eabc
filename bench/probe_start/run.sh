#!/usr/bin/env bash
# Prints the cost of one start and wait of zoqiinfo on the example
# instrument, by each way of starting it: a plain fork and exec (as the
# scanner started probes before), the clone start straight into zoqiinfo,
# and the launcher under a subreaper (through zoqiinit), in namespaces (the
# direct start: a helper of the scanner as PID 1), with isolation in the
# scan's prepared namespaces and in namespaces of the probe's own (through
# zoqiinit, as a probe whose scratch folder lies outside the work folder);
# each from a small process and from one holding 2 GiB, as a large scan
# does; then the probes a second of each with one thread per core starting
# probes at once, as a scan does. It also prints what a network namespace
# per probe would cost, the reason the isolated probes share one per scan.
#   RUNS=300          timed runs of each (after a few warm-ups)
#   BENCH_BUILD_DIR=build-bench   a normal optimised build (made when needed)
#   BENCH_PREBUILT=1              use the build as it is (for a user who may not write it)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
dir=$(realpath -m "${BENCH_BUILD_DIR:-build-bench}")
if [ -z "${BENCH_PREBUILT:-}" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOQ_BUILD_TESTS=ON >/dev/null
  cmake --build "$dir" -j4 --target zoqiinfo zoqiinit zoq_probe_start example_legacy_pocket_synth >/dev/null
fi
# The info file goes to a memory file system, as in bench/floor.
scratch=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
"$dir/bench/zoq_probe_start" "${RUNS:-300}" "$dir/bin" "$dir/plugins/examples/PocketSynth.bundle" "$scratch"
