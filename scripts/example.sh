#!/usr/bin/env bash
# Installs what is missing, builds the probe and runs it on a bundled
# example plug-in (by default the example component instrument), then shows
# the info file it wrote.
#   scripts/example.sh [PLUGIN_PATH]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
scripts/build.sh build

plugin=${1:-$top/build/plugins/examples/DuoSynth.zoq3}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
set +e
build/bin/zoqiinfo "$plugin" "$out"
code=$?
set -e
echo "zoqiinfo $plugin -> exit status $code"
[ -s "$out" ] && cat "$out"
# 0 and 2 both mean an info file was written.
case $code in 0|2) exit 0 ;; *) exit "$code" ;; esac
