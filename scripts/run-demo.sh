#!/bin/sh
# Installs what the build needs, builds the viewer, writes the demo archive and opens it.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target qvaview qvatool qva_make_demo
mkdir -p out
build/tests/support/qva_make_demo out/demo.qva
echo "run-demo: wrote out/demo.qva"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MESSAGE'
run-demo: there is no display here, so the viewer window cannot open.
  On a virtual display:        xvfb-run -a scripts/run-demo.sh
  Without any window at all:   build/src/cli/qvatool export --format tga out/demo.qva out/demo
MESSAGE
  exit 1
fi
exec build/src/viewer/qvaview out/demo.qva
