#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a normal build (build/) and one with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# Beyond the build: the schema validator and the browser the report is
# rendered in.
scripts/install-deps.sh python3 python3-jsonschema chromium

jobs=$(nproc)
echo "== normal build"
scripts/build.sh build
ctest --test-dir build -j"$jobs" --output-on-failure

echo "== sanitizer build"
scripts/build.sh build-asan -DZOQ_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure
