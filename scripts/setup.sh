#!/bin/sh
# Installs the Debian packages that building, testing, benchmarking and fuzzing need.
# Quick when everything is there already; run as root (or with sudo available).
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config
qt6-base-dev qt6-base-dev-tools libgl-dev
googletest libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
libpng-dev libwebp-dev libgif-dev nlohmann-json3-dev python3-pil
clang libclang-rt-14-dev
xvfb xauth
fonts-noto-cjk qt6-translations-l10n
nlohmann-json3-dev
time"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  echo "setup: installing$missing"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
