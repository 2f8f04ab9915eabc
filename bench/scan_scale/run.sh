#!/usr/bin/env bash
# run.sh [N]: the scanner on a library of N plug-ins (default 20,000): N
# hard-linked copies of the example legacy instrument in N/1,000 folders.
# Prints, measured in one run (figures only, nothing asserted):
#   - the cold scan with --cache against the floor: `find` plus
#     `xargs -P JOBS -n 1` of bench/floor's minimal loader, the same
#     parallelism (goal: at most 1.3);
#   - the growth of the cold scan from N/4 to N plug-ins (goal: at most 4.4);
#   - the warm rescan against a stat walk of the same tree,
#     `find -printf '%s %T@'` (goal: at most 3);
#   - the scanner's peak memory;
#   - where the scanner has --containment: the cold scan without
#     containment, with the default one, with --isolate and under the
#     subreaper fallback (goals: at most 1.1, 1.2 and 1.3 times the
#     uncontained scan): the median over ROUNDS rounds of each round's
#     ratio, and each round's.
#   BENCH_BUILD_DIR=build-bench   an optimised build, made when needed
#   BENCH_PREBUILT=1              use the build as it is (for a user who may not write it)
#   JOBS=$(nproc)                 probes at once, for the scanner and the floor
#   ROUNDS=1                      rounds of the containment scans
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
count=${1:-20000}
jobs=${JOBS:-$(nproc)}
dir=$(realpath -m "${BENCH_BUILD_DIR:-build-bench}")
folders=$(((count + 999) / 1000))
per=$(((count + folders - 1) / folders))

if [ -z "${BENCH_PREBUILT:-}" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target zoqiscan zoqiinfo zoqiinit zoq_floor example_legacy_pocket_synth >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/scan-scale.XXXXXX")
trap 'rm -rf "$work"' EXIT
source_bundle="$dir/plugins/examples/PocketSynth.bundle"
# One real copy on the library's file system; every plug-in links its files.
cp -r "$source_bundle" "$work/Original.bundle"
library="$work/library"
echo "laying out $count plug-ins in $folders folders..."
# The first folder is laid out bundle by bundle, the others link it whole;
# the last one is cut to what is left.
first="$library/f000"
mkdir -p "$first"
for ((i = 0; i < per; ++i)); do
  cp -al "$work/Original.bundle" "$first/PocketSynth$i.bundle"
done
for ((f = 1; f < folders; ++f)); do
  cp -al "$first" "$library/$(printf 'f%03d' "$f")"
done
last="$library/$(printf 'f%03d' $((folders - 1)))"
for ((i = count - (folders - 1) * per; i < per; ++i)); do
  rm -rf "$last/PocketSynth$i.bundle"
done
quarter_folders=$(((folders + 3) / 4))
mapfile -t all_folders < <(find "$library" -mindepth 1 -maxdepth 1 -type d | sort)
quarter=("${all_folders[@]:0:$quarter_folders}")
quarter_count=$(find "${quarter[@]}" -maxdepth 1 -name '*.bundle' | wc -l)

# seconds COMMAND...: wall time of one run, in seconds with milliseconds.
seconds() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@" >/dev/null
  end=${EPOCHREALTIME/./}
  awk -v d=$((end - start)) 'BEGIN { printf "%.3f", d / 1e6 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

scan() {
  "$dir/bin/zoqiscan" --quiet --jobs "$jobs" "$@" --output "$work/scan.json"
}
# The scanner's run, checking that every plug-in was probed or cached.
checked_scan() {
  local expected=$1
  shift
  scan "$@"
  local found
  found=$(grep -c '"status": "probed"' "$work/scan.json" || true)
  if [ "$found" -ne "$expected" ]; then
    echo "the scan reported $found of $expected plug-ins as probed" >&2
    exit 1
  fi
}
floor() {
  find "$library" -name '*.bundle' -print0 |
    xargs -0 -P "$jobs" -n 1 "$dir/bench/zoq_floor" legacy
}
stat_walk() { find "$library" -printf '%s %T@\n'; }

# Warm the page cache and the loader once, so the first timed run is not
# the only one paying for it.
floor
stat_walk >/dev/null

floor_time=$(seconds floor)
rm -f "$work/cache.db"
cold_time=$(seconds checked_scan "$count" --cache "$work/cache.db" "$library")
peak_kb=$( { /usr/bin/time -f '%M' "$dir/bin/zoqiscan" --quiet --jobs "$jobs" --rescan \
  --cache "$work/peak.db" --output "$work/peak.json" "$library" 2>&1 >/dev/null; } | tail -1)
warm_time=$(seconds checked_scan "$count" --cache "$work/cache.db" "$library")
walk_time=$(seconds stat_walk)
rm -f "$work/quarter.db"
quarter_time=$(seconds checked_scan "$quarter_count" --cache "$work/quarter.db" "${quarter[@]}")

printf 'library: %d plug-ins in %d folders, %d probes at once, %d cores\n' "$count" "$folders" "$jobs" "$(nproc)"
printf '  cold scan with --cache   %8.3f s   floor %8.3f s   ratio %s (goal <= 1.3)\n' \
  "$cold_time" "$floor_time" "$(ratio "$cold_time" "$floor_time")"
printf '  growth %6d -> %6d   %8.3f s -> %8.3f s   ratio %s (goal <= 4.4)\n' \
  "$quarter_count" "$count" "$quarter_time" "$cold_time" "$(ratio "$cold_time" "$quarter_time")"
printf '  warm rescan              %8.3f s   stat walk %8.3f s   ratio %s (goal <= 3)\n' \
  "$warm_time" "$walk_time" "$(ratio "$warm_time" "$walk_time")"
printf '  peak memory of the scanner: %d KiB\n' "$peak_kb"

# The containment scans: in each round every setting once, in an order
# that turns from round to round; each setting's ratio to the uncontained
# scan of the same round, and the median of those over the rounds, so that
# a load that comes and goes on a shared machine weighs on the settings
# alike.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
if "$dir/bin/zoqiscan" --help 2>&1 | grep -q -- '--containment'; then
  settings=(none default isolate subreaper)
  declare -A arguments=([none]="--containment none" [default]="" [isolate]="--isolate" [subreaper]="--containment subreaper")
  declare -A times ratios
  rounds=${ROUNDS:-1}
  for ((round = 0; round < rounds; ++round)); do
    declare -A took=()
    for ((i = 0; i < ${#settings[@]}; ++i)); do
      setting=${settings[$(((i + round) % ${#settings[@]}))]}
      # shellcheck disable=SC2086
      took[$setting]=$(seconds checked_scan "$count" --rescan ${arguments[$setting]} "$library")
      if [ "$setting" = subreaper ]; then
        held=$(grep -o '"processes": "[a-z]*"' "$work/scan.json" | head -1)
      fi
    done
    for setting in "${settings[@]}"; do
      times[$setting]+="${took[$setting]} "
      ratios[$setting]+="$(ratio "${took[$setting]}" "${took[none]}") "
    done
  done
  printf '  containment (as %s, %d rounds; the median ratio of each round to none in that round):\n' "$(id -un)" "$rounds"
  for setting in "${settings[@]}"; do
    goal=$(case $setting in default) echo "goal <= 1.1" ;; isolate) echo "goal <= 1.2" ;; subreaper) echo "goal <= 1.3; $held" ;; *) echo "" ;; esac)
    printf '    %-10s %8.3f s   ratio %.2f   (%s) %s\n' "$setting" "$(tr ' ' '\n' <<<"${times[$setting]}" | grep . | median)" \
      "$(tr ' ' '\n' <<<"${ratios[$setting]}" | grep . | median)" "$(echo ${ratios[$setting]})" "$goal"
  done
fi
