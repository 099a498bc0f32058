#!/usr/bin/env bash
# The main job from nothing: install, build, create the sample database, and run the Process run on it
# over April 2022.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build BUILD_TARGET=brenvik scripts/build.sh
mkdir -p data
[ -f data/VAZERIV.db ] || build/brenvik demo --data-source data/VAZERIV.db
build/brenvik process --data-source data/VAZERIV.db --from 01-04-2022 --to 30-04-2022
