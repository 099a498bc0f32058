#!/usr/bin/env bash
# Builds the Debian package: a RelWithDebInfo build (-O2, stripped) into build-package/ (no tests), then cpack. Prints the path
# of the .deb, to install with: sudo apt-get install ./build-package/brenvik_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build-package BUILD_TYPE=RelWithDebInfo scripts/build.sh \
  -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
rm -f build-package/brenvik_*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/brenvik_*.deb
