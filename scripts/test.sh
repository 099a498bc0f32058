#!/usr/bin/env bash
# The whole test suite from nothing: install, build, test; then the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, optimised as a release is (RelWithDebInfo: the faults that only optimised code
# shows are found too); then every fuzzing program for 100,000 inputs from its seed corpus (or two
# minutes, for the data source lookup, which asks the ODBC driver manager each time), with a fixed seed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
BUILD_DIR=build-sanitize BUILD_TYPE=RelWithDebInfo scripts/build.sh -DBRENVIK_SANITIZE=ON
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$(nproc)")
scripts/fuzz.sh --runs 100000 --seed 1 --jobs "$(( $(nproc) < 6 ? $(nproc) : 6 ))" 120
# The Debian package: built, installed with its dependencies, and the installed program run once: its
# version, its manual page, and a Process run on the sample database.
bash scripts/package.sh --install
/usr/bin/brenvik --version
warnings=$(MANPAGER=cat MANWIDTH=80 man --warnings brenvik 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man brenvik: $warnings" >&2; exit 1; }
MANPAGER=cat MANWIDTH=80 man brenvik | grep -q '^NAME'
scratch=$(mktemp -d)
(cd "$scratch" && /usr/bin/brenvik demo --data-source VAZERIV.db >/dev/null &&
  /usr/bin/brenvik process --data-source VAZERIV.db --from 01-04-2022 --to 30-04-2022 | tail -1)
rm -rf "$scratch"
