#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Extra package names may be passed as arguments.
set -euo pipefail

packages=(build-essential cmake pkg-config git libgtest-dev libgmock-dev
          libplist-dev nlohmann-json3-dev libcli11-dev libfmt-dev libsqlite3-dev sqlite3 rapidjson-dev
          scdoc man-db dpkg-dev file libseccomp-dev "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
