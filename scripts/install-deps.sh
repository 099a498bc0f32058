#!/usr/bin/env bash
# Installs what Brenvik needs to build and test, from Debian's packages. Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc
  libsqlite3-dev sqlite3 libboost-dev
  unixodbc unixodbc-dev odbc-postgresql postgresql
  fonts-dejavu-core xvfb xauth time
  dpkg-dev man-db lintian desktop-file-utils systemd
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
