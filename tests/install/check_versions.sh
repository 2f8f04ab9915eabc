#!/usr/bin/env bash
# check_versions.sh BIN_DIR VERSION: `--version` prints each program's name
# and VERSION and exits with 0; for zoqiinfo only as its sole argument, so
# its two-argument command line is as it was.
set -euo pipefail
bin=$1 version=$2
for program in zoqiinfo zoqiscan; do
  out=$("$bin/$program" --version) || { echo "$program --version failed" >&2; exit 1; }
  [ "$out" = "$program $version" ] || { echo "$program --version printed: $out" >&2; exit 1; }
done
# Two arguments are a probe: a relative plug-in path gives no base name (3).
status=0
"$bin/zoqiinfo" --version out.info >/dev/null 2>&1 || status=$?
[ $status -eq 3 ] || { echo "zoqiinfo --version out.info answered $status, not 3" >&2; exit 1; }
echo "versions: zoqiinfo and zoqiscan $version"
