#!/usr/bin/env bash
# Checks the C and C++ sources against .clang-format and .clang-tidy.
#   scripts/lint.sh                check both; fails on any difference or finding
#   scripts/lint.sh --fix          rewrite the sources in the project's format first
#   scripts/lint.sh --format-only  check the format alone (a second; CI runs this)
#   LINT_BUILD_DIR=build-lint      where the compile commands come from
# Only files under version control are looked at. clang-tidy needs about 15
# CPU-minutes over all the sources (some 8 minutes on two cores), so it is run
# by hand before a commit, not in CI; the format check is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mode=${1:-}
case "$mode" in
  "" | --fix | --format-only) ;;
  *) echo "usage: scripts/lint.sh [--fix | --format-only]" >&2; exit 2 ;;
esac
if [ "$mode" = "--format-only" ]; then
  scripts/install-deps.sh clang-format
else
  scripts/install-deps.sh clang clang-format clang-tidy
fi

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')

if [ "$mode" = "--fix" ]; then
  clang-format -i "${sources[@]}"
fi

status=0
echo "== clang-format"
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "format differs; scripts/lint.sh --fix rewrites it" >&2
  status=1
fi

if [ "$mode" != "--format-only" ]; then
  echo "== clang-tidy"
  dir=${LINT_BUILD_DIR:-build-lint}
  # Configured with clang, so the compile commands hold only flags clang-tidy
  # knows. Configuring is enough: no source is generated at build time.
  cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  mapfile -t units < <(git ls-files '*.c' '*.cpp')
  if ! run-clang-tidy -quiet -p "$dir" -j "$(nproc)" "${units[@]/#/$top/}" >"$dir/clang-tidy.log" 2>&1; then
    sed 's/\x1b\[[0-9;]*m//g' "$dir/clang-tidy.log" | grep -E 'warning:|error:' | sort -u >&2 || true
    echo "clang-tidy findings: see $dir/clang-tidy.log" >&2
    status=1
  fi
fi
[ $status -eq 0 ] && echo "lint: clean"
exit $status
