#!/usr/bin/env bash
# Runs the test suite with every probe run under valgrind memcheck and fails
# when any run reports an error or a byte definitely or indirectly lost.
# Uses the normal build (valgrind and the sanitizers do not mix).
#   LEAK_BUILD_DIR=build   build folder (configured and built when needed)
#   scripts/leakcheck.sh [ctest arguments...]   e.g. -R legacy
# One log per probe run is kept in LEAK_BUILD_DIR/leakcheck/. The
# suppressions in scripts/valgrind.supp each say why they are there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh valgrind

dir=${LEAK_BUILD_DIR:-build}
scripts/build.sh "$dir"

logs="$top/$dir/leakcheck"
rm -rf "$logs"
mkdir -p "$logs"
valgrind=$(command -v valgrind)
# --keep-debuginfo: a plug-in is unloaded before the probe exits, and its
# frames must still have names when the leaks are reported at exit.
# --error-exitcode: a probe run with an error fails its test at once; the
# logs are scanned as well, for runs that end by a signal on purpose.
export ZOQ_PROBE_WRAPPER="$valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
--errors-for-leak-kinds=definite,indirect --error-exitcode=97 --keep-debuginfo=yes \
--suppressions=$top/scripts/valgrind.supp --log-file=$logs/probe.%p.log"
# A probe under valgrind runs some twenty times slower.
export ZOQ_PROBE_TIME_FACTOR=20

status=0
ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 1500 "$@" || status=$?

runs=0
bad=()
for log in "$logs"/probe.*.log; do
  [ -e "$log" ] || continue
  runs=$((runs + 1))
  # A run killed by its test's time limit never gets to its summary.
  grep -q 'ERROR SUMMARY' "$log" || continue
  if ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    bad+=("$log")
  fi
done
for log in "${bad[@]}"; do
  echo "== $log"
  cat "$log"
done
echo "leak check: $runs probe runs under valgrind, ${#bad[@]} with errors or lost bytes; ctest status $status"
[ $runs -gt 0 ] || { echo "no probe run was wrapped" >&2; exit 1; }
[ ${#bad[@]} -eq 0 ] && [ $status -eq 0 ]
