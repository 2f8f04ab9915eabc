#!/usr/bin/env bash
# Checks the C and C++ sources against .clang-format and .clang-tidy, and
# their includes against the layering.
#   scripts/lint.sh                check all three; fails on any difference or finding
#   scripts/lint.sh --fix          rewrite the sources in the project's format first
#   scripts/lint.sh --format-only  check the format alone (a second; CI runs this)
#   scripts/lint.sh --includes     check the includes alone (no tools needed; CI runs this)
#   LINT_BUILD_DIR=build-lint      where the compile commands come from
# Only files under version control are looked at. clang-tidy needs about 15
# CPU-minutes over all the sources (some 8 minutes on two cores), so it is run
# by hand before a commit, not in CI; the format check is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mode=${1:-}
case "$mode" in
  "" | --fix | --format-only | --includes) ;;
  *) echo "usage: scripts/lint.sh [--fix | --format-only | --includes]" >&2; exit 2 ;;
esac

# The layering: which units each unit of the product may include besides
# its own files. Each may include what lies below it (platform < base <
# filesearch < legacy, hosting < driver < the scanner's stages < scanner)
# with these limits: base takes only the root interface from above it; of
# driver/, the readers take only the records (zoq_records) and the scanner
# only the records and the name and route rules (zoq_rules), never the probe
# that links the readers. The scanner's stages: discovery (find) and
# containment (contain) stand alone; the document takes discovery's records
# and what containment held; the cache and the report take the document.
# A unit is a set of files named by path prefixes (a folder ends in "/"); a
# file belongs to the unit of its longest matching prefix. An allowed entry
# is a unit or one exact file.
#  unit       | files                                              | may include
include_table='
platform      | platform/                                          |
base          | base/                                              | platform hosting/FUnknown.h
filesearch    | filesearch/                                        | base platform
legacy        | legacy/                                            | records filesearch base platform
hosting       | hosting/                                           | records filesearch base platform
records       | driver/SZOQiInfo.h driver/SZOQiParameterInfo.h driver/ParameterIds.h driver/ResultCode.h driver/IInfoFileVisitor.h driver/CInfoFile. driver/CInfoFileText. | platform
rules         | driver/PluginRules. driver/NameLists.              | records filesearch base platform
driver        | driver/                                            | records rules legacy hosting filesearch base platform
find          | scanner/find/                                      | rules filesearch base platform
contain       | scanner/contain/                                   |
document      | scanner/document/                                  | find scanner/contain/SContainment.h records platform
cache         | scanner/cache/                                     | document find records platform
report        | scanner/report/                                    | document records platform
scanner       | scanner/                                           | find contain document cache report records rules filesearch base platform
'


# Prints file:line for every quoted include against the table and answers
# false when there is one. Includes that name no file of the project (system
# and library headers) are not the table's business. Untracked files that
# are not ignored are checked too, so a new file is checked before its commit.
check_includes() {
  local files
  mapfile -t files < <(git ls-files -co --exclude-standard -- platform base filesearch legacy hosting driver scanner |
    grep -E '\.(h|cpp)$')
  grep -nH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}" |
    awk -v table="$include_table" -v known="$(git ls-files -co --exclude-standard)" '
      function unit_of(path,    best, length_best, p) {
        best = ""; length_best = 0
        for (p in prefix_unit) {
          if (substr(path, 1, length(p)) == p && length(p) > length_best) { best = prefix_unit[p]; length_best = length(p) }
        }
        return best
      }
      function normal(path,    n, parts, out, i, k, kept) {
        n = split(path, parts, "/"); k = 0
        for (i = 1; i <= n; i++) {
          if (parts[i] == "." || parts[i] == "") continue
          if (parts[i] == ".." && k > 0) { k--; continue }
          kept[++k] = parts[i]
        }
        out = kept[1]
        for (i = 2; i <= k; i++) out = out "/" kept[i]
        return out
      }
      BEGIN {
        rows = split(table, line, "\n")
        for (r = 1; r <= rows; r++) {
          if (split(line[r], field, "|") < 3) continue
          split(field[1], name, " "); unit = name[1]
          n = split(field[2], prefixes, " ")
          for (i = 1; i <= n; i++) prefix_unit[prefixes[i]] = unit
          allowed[unit] = " " unit " " field[3] " "
          gsub(/[ \t]+/, " ", allowed[unit])
        }
        n = split(known, names, "\n")
        for (i = 1; i <= n; i++) exists[names[i]] = 1
        bad = 0
      }
      {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2); number = rest; sub(/:.*/, "", number)
        target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        folder = file; sub(/[^\/]*$/, "", folder)
        if (normal(folder target) in exists) target = normal(folder target)
        else if (!(normal(target) in exists)) next
        else target = normal(target)
        from = unit_of(file); to = unit_of(target)
        if (index(allowed[from], " " to " ") || index(allowed[from], " " target " ")) next
        printf "%s:%s: %s may not include %s (%s)\n", file, number, from, target, (to == "" ? "outside the layers" : to)
        bad = 1
      }
      END { exit bad }'
}

if [ "$mode" = "--includes" ]; then
  echo "== includes"
  if check_includes; then
    echo "includes: clean"
    exit 0
  fi
  echo "includes against the layering: see the table in scripts/lint.sh" >&2
  exit 1
fi
# The format needs clang-format 16 or later: older ones cannot insert the
# braces that the project's style asks for around every controlled statement.
format=clang-format-16
if [ "$mode" = "--format-only" ]; then
  scripts/install-deps.sh "$format"
else
  scripts/install-deps.sh clang "$format" clang-tidy
fi

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')

if [ "$mode" = "--fix" ]; then
  "$format" -i "${sources[@]}"
fi

status=0
echo "== includes"
if ! check_includes; then
  echo "includes against the layering: see the table in scripts/lint.sh" >&2
  status=1
fi

echo "== clang-format"
if ! "$format" --dry-run -Werror "${sources[@]}"; then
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
