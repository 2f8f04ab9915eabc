#!/usr/bin/env bash
# run.sh [INSTRUMENTS] [EFFECTS]: a cold scan of a folder of instruments
# (default 24) and effects (default 176), with and without descriptions.
# Half of each kind are legacy plug-ins (the configurable test plug-in),
# half component modules (the configurable test module); every one has 64
# automatable parameters, and each instrument module an effect class beside
# its instrument. The scan without descriptions runs the probe's
# two-argument form (a stand-in in front of zoqiinfo drops the description's
# path); the scan with them runs the describing form through the same kind of
# stand-in, so both pay for it alike. Prints, measured in one run (best of
# three of each, figures only, nothing asserted): both times, their ratio,
# and what each document holds.
#   BENCH_BUILD_DIR=build-bench   an optimised build, made when needed
#   JOBS=$(nproc)                 probes at once
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
instruments=${1:-24}
effects=${2:-176}
jobs=${JOBS:-$(nproc)}
dir=$(realpath -m "${BENCH_BUILD_DIR:-build-bench}")

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOQ_BUILD_TESTS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target zoqiscan zoqiinfo fixture_legacy_main fixture_component >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/scan-describe.XXXXXX")
trap 'rm -rf "$work"' EXIT
library="$work/library"
mkdir -p "$library"

# A copy of the legacy test plug-in answering CATEGORY, named NAME; its log
# is a folder, so it logs nothing.
legacy() {  # NAME CATEGORY
  local bundle="$library/$1.bundle" executable
  cp -r "$dir/plugins/fixtures/LegacyMain.bundle" "$bundle"
  for executable in "$bundle"/Contents/*-linux/*.so; do
    mv "$executable" "$(dirname "$executable")/$1.so"
  done
  mkdir -p "$bundle/Contents/Resources/log"
  printf 'category %d\ncount 64\nautomatable 0 63\n' "$2" >"$bundle/Contents/Resources/config"
}

# A copy of the test module with the classes CLASSES (JSON), named NAME.
component() {  # NAME CLASSES
  local bundle="$library/$1.zoq3"
  cp -r "$dir/plugins/fixtures/component/Fixture.zoq3" "$bundle"
  mkdir -p "$bundle/Contents/Resources"
  printf '{"classes":[%s]}\n' "$2" >"$bundle/Contents/Resources/fixture.json"
}

# One audio-module class of SUB categories with 64 parameters in 4 units.
class() {  # CID SUB
  printf '{"cid":"%s","name":"%s","subCategories":"%s","ownController":true,"generate":{"units":4,"parameters":64,"depth":2}}' \
    "$1" "$1" "$2"
}

echo "laying out $instruments instruments and $effects effects..."
for ((i = 0; i < instruments; ++i)); do
  if ((i % 2 == 0)); then
    legacy "Instrument$i" 2
  else
    component "Instrument$i" "$(class "Synth$i" "Instrument|Synth"),$(class "Chorus$i" "Fx|Modulation")"
  fi
done
for ((i = 0; i < effects; ++i)); do
  if ((i % 2 == 0)); then
    legacy "Effect$i" 1
  else
    component "Effect$i" "$(class "Delay$i" "Fx|Delay")"
  fi
done

# The two stand-ins: the same shell in front of the same probe.
cat >"$work/described.sh" <<SCRIPT
#!/bin/sh
exec '$dir/bin/zoqiinfo' "\$@"
SCRIPT
cat >"$work/plain.sh" <<SCRIPT
#!/bin/sh
if [ "\$1" = --describe ]; then shift 2; fi
exec '$dir/bin/zoqiinfo' "\$@"
SCRIPT
chmod +x "$work/described.sh" "$work/plain.sh"

# Best of three cold scans through PROBE, in seconds; the last document stays
# in OUT.
best() {  # PROBE OUT
  local best="" start end seconds
  for _ in 1 2 3; do
    start=${EPOCHREALTIME/./}
    "$dir/bin/zoqiscan" --quiet --jobs "$jobs" --probe "$1" --output "$2" "$library"
    end=${EPOCHREALTIME/./}
    seconds=$(awk -v t=$((end - start)) 'BEGIN { printf "%.3f", t / 1e6 }')
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
  done
  echo "$best"
}

plain=$(best "$work/plain.sh" "$work/plain.json")
described=$(best "$work/described.sh" "$work/described.json")

# What a document holds: entries by status, classes and legacy descriptions
# with their parameters listed.
holds() {  # DOCUMENT
  python3 - "$1" <<'PY'
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
statuses = {}
listed = parameters = 0
for plugin in document["plugins"]:
    statuses[plugin["status"]] = statuses.get(plugin["status"], 0) + 1
    described = list(plugin.get("classes") or []) + ([plugin["description"]] if plugin.get("description") else [])
    for item in described:
        if item.get("parameters") is not None:
            listed += 1
            parameters += len(item["parameters"])
print(", ".join(f"{n} {s}" for s, n in sorted(statuses.items())) + f"; {listed} described with {parameters} parameters")
PY
}

printf '%-36s %s\n' "plug-ins" "$((instruments + effects)) ($instruments instruments, $effects effects), $jobs jobs"
printf '%-36s %s s\n' "cold scan without descriptions" "$plain"
printf '%-36s %s s\n' "cold scan with descriptions" "$described"
awk -v a="$described" -v b="$plain" 'BEGIN { printf "%-36s %.2f\n", "with / without", a / b }'
printf '%-36s %s\n' "without: the document holds" "$(holds "$work/plain.json")"
printf '%-36s %s\n' "with: the document holds" "$(holds "$work/described.json")"
printf '%-36s %s / %s bytes\n' "document without / with" "$(stat -c %s "$work/plain.json")" \
  "$(stat -c %s "$work/described.json")"
