#!/usr/bin/env bash
# package.sh [BUILD_DIR]: builds the Debian package of both programs,
# BUILD_DIR/zoqiinfo_VERSION_ARCH.deb (default BUILD_DIR: build-package), from
# a release build without the tests and their plug-ins, and prints its path.
# Install it with: sudo apt-get install ./build-package/zoqiinfo_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh

dir=${1:-build-package}
rm -f "$dir"/zoqiinfo_*.deb
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DZOQ_BUILD_TESTS=OFF -DZOQ_SANITIZE=OFF
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/zoqiinfo_*.deb
