#!/bin/sh
# Installs the Debian packages the project needs; quick when everything is there already. Run as
# root, or with sudo available.
#
#   scripts/setup.sh        everything: building, testing, checking the installed files,
#                           benchmarks and fuzzing
#   scripts/setup.sh demo   only what building and opening the demo needs (scripts/run-demo.sh)
#
# apt-get writes to out/logs/setup.log; the log is shown only when it fails.
set -eu
cd "$(dirname "$0")/.."

# Build the viewer and qvatool, show the window's Chinese captions and dialogs, and give a
# machine without a display a virtual one.
DEMO_PACKAGES="build-essential cmake ninja-build pkg-config
qt6-base-dev qt6-base-dev-tools libgl-dev
libdeflate-dev libpng-dev zlib1g-dev libwebp-dev libgif-dev nlohmann-json3-dev libstb-dev libcli11-dev
fonts-noto-cjk qt6-translations-l10n
xvfb xauth"

# Tests, benchmarks and fuzzing; the validators of the installed desktop files, man pages, icon
# and shell completion (scripts/check-install.sh); xprop and xdotool for scripts/window-check.sh;
# the scripts' linter, shellcheck; the browser of scripts/engine-check.sh.
PACKAGES="$DEMO_PACKAGES
googletest libgtest-dev libgmock-dev libbenchmark-dev
python3-pil
clang libclang-rt-14-dev
time
desktop-file-utils appstream libxml2-utils shared-mime-info man-db librsvg2-bin imagemagick bash-completion
x11-utils xdotool
shellcheck
chromium"

case "${1:-all}" in
  demo) wanted="$DEMO_PACKAGES" ;;
  all) wanted="$PACKAGES" ;;
  *) echo "usage: scripts/setup.sh [demo]" >&2; exit 2 ;;
esac

# The missing packages become the positional parameters.
set --
for p in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    set -- "$@" "$p"
  fi
done
if [ "$#" -eq 0 ]; then exit 0; fi

LOG=out/logs/setup.log
mkdir -p out/logs
echo "setup: installing $* (log: $LOG)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ! { $SUDO apt-get update && $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y "$@"; } >"$LOG" 2>&1; then
  cat "$LOG" >&2
  echo "setup: apt-get failed (log above and in $LOG)" >&2
  exit 1
fi
