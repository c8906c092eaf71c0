#!/bin/sh
# Installs what the demo needs, builds qvaview and qvatool (Release, in build-release), writes the
# demo archive out/demo.qva and opens it in the viewer. The package installation and the build
# write to out/logs/; a log is shown only when its step fails.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh demo

BUILD=build-release
LOG=out/logs/build.log
mkdir -p out/logs
echo "run-demo: building qvaview and qvatool in $BUILD (log: $LOG)"
if ! { cmake --preset release -DQVA_BUILD_TESTS=OFF -DQVA_BUILD_BENCH=OFF &&
       cmake --build --preset release -j "$(nproc)" --target qvaview qvatool qva_make_demo; } >"$LOG" 2>&1; then
  cat "$LOG" >&2
  echo "run-demo: the build failed (log above and in $LOG)" >&2
  exit 1
fi
"$BUILD/tests/support/qva_make_demo" out/demo.qva
echo "run-demo: wrote out/demo.qva"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MESSAGE
run-demo: there is no display here, so the viewer window cannot open.
  On a virtual display:        xvfb-run -a scripts/run-demo.sh
  Without any window at all:   $BUILD/src/cli/qvatool export --format tga out/demo.qva out/demo
MESSAGE
  exit 1
fi
cat <<MESSAGE
run-demo: opening out/demo.qva in qvaview ($BUILD/src/viewer/qvaview out/demo.qva).
  Dismiss the start-up notice with OK; the archive is then selected in the archive list.
  To end the demo, close the window, or press Ctrl+C here.
MESSAGE
exec "$BUILD/src/viewer/qvaview" out/demo.qva
