#!/usr/bin/env bash
# Checks the C and C++ sources against .clang-format and .clang-tidy.
#   scripts/lint.sh          check both; fails on any difference or finding
#   scripts/lint.sh --fix    rewrite the sources in the project's format first
#   LINT_BUILD_DIR=build-lint  where the compile commands come from
# Only files under version control are looked at.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh clang clang-format clang-tidy

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
fi

status=0
echo "== clang-format"
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "format differs; scripts/lint.sh --fix rewrites it" >&2
  status=1
fi

echo "== clang-tidy"
dir=${LINT_BUILD_DIR:-build-lint}
# Built with clang, so the compile commands hold only flags clang-tidy knows.
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Generated sources (test discovery and the like) must exist for the commands to hold.
cmake --build "$dir" -j"$(nproc)" >/dev/null
mapfile -t units < <(git ls-files '*.c' '*.cpp')
if ! run-clang-tidy -quiet -p "$dir" -j "$(nproc)" "${units[@]/#/$top/}" >"$dir/clang-tidy.log" 2>&1; then
  grep -E 'warning:|error:' "$dir/clang-tidy.log" | sort -u >&2 || true
  echo "clang-tidy findings: see $dir/clang-tidy.log" >&2
  status=1
fi
[ $status -eq 0 ] && echo "lint: clean"
exit $status
