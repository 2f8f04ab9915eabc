#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a bounded time, starting
# from its seed corpus in fuzz/corpus/<target>/.
#   FUZZ_SECONDS=60  seconds per target (default 60)
#   FUZZ_DIR=build-fuzz  build folder
#   scripts/fuzz.sh [TARGET...]   all targets when none is named
# The fuzzer's own corpus grows in FUZZ_DIR/corpus/<target>/, never in the
# repository. A finding is left in FUZZ_DIR/findings/<target>/ and makes the
# script fail; keep the input under fuzz/regressions/<target>/ once fixed, so
# that the normal test suite replays it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-60}
dir=${FUZZ_DIR:-build-fuzz}
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZOQ_FUZZ=ON -DZOQ_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  targets=("$@")
  cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
else
  cmake --build "$dir" -j"$(nproc)" --target fuzz_all >/dev/null
  targets=()
  for f in "$dir"/fuzz/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for t in "${targets[@]}"; do
  corpus="$dir/corpus/$t"
  findings="$dir/findings/$t"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d fuzz/corpus/"$t" ] && seeds+=(fuzz/corpus/"$t")
  [ -d fuzz/regressions/"$t" ] && seeds+=(fuzz/regressions/"$t")
  echo "== fuzz $t for ${seconds}s"
  # -timeout: one input that runs longer than this is a finding (a hang).
  if ! "$dir/fuzz/fuzz_$t" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 \
       >"$dir/fuzz-$t.log" 2>&1; then
    failed+=("$t")
    tail -40 "$dir/fuzz-$t.log"
  else
    grep -E '^(stat::number_of_executed_units|#[0-9]+ +DONE)' "$dir/fuzz-$t.log" | tail -2 || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz findings in: ${failed[*]} (inputs under $dir/findings/)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, ${seconds}s each, no finding"
