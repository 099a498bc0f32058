#!/usr/bin/env bash
# Builds the Debian package: a RelWithDebInfo build (-O2, stripped) into build-package/ (no tests), then
# cpack, then lintian. Prints the path of the .deb. With --install, also installs it with the packages it
# depends on.
#   scripts/package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Debian's hardening: fortified libc calls, stack protector, read-only relocations bound at start.
BUILD_DIR=build-package BUILD_TYPE=RelWithDebInfo scripts/build.sh \
  -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection" \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now" >/dev/null
rm -f build-package/brenvik_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build-package/brenvik_*.deb)
echo "$deb"
# The package's own check: any tag of lintian's, pedantic ones included, fails the build (its
# classification tags only describe the package).
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" >&2
if [ "${1:-}" = --install ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # --reinstall: a package of the same version built again replaces the one installed.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall -o DPkg::Lock::Timeout=600 "$deb" >&2
fi
