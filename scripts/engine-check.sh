#!/bin/sh
# scripts/engine-check.sh [BUILD]: loads the demo archive's sprite sheets in Phaser 3
# (load.aseprite and anims.createFromAseprite; load.multiatlas) and PixiJS 8 (Spritesheet) under Debian's Chromium,
# headless, from a page served on 127.0.0.1, draws every frame at its pivot and compares what the
# engine shows with the PNG files of `qvatool export --canvas image`; any pixel elsewhere, any
# missing frame and any warning in the console fail it. The sheets: index names, a trimmed sheet,
# and a multipack of three sheets at --max-size 256 (in PixiJS by its linked sheets, in Phaser by its
# multiatlas JSON); and animated PNGs as the browser decodes
# them, frame by frame. The engines and playwright-core (which
# drives the browser; it downloads no browser of its own) are installed with npm into
# BUILD/engine-check. BUILD (default build) holds qvatool and qva_make_demo, built already.
set -eu
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
QVATOOL="$BUILD/src/cli/qvatool"
MAKE_DEMO="$BUILD/tests/support/qva_make_demo"
WORK="$BUILD/engine-check"
for tool in "$QVATOOL" "$MAKE_DEMO" ; do
  if [ ! -x "$tool" ]; then echo "engine-check: $tool is not built" >&2; exit 1; fi
done
if ! command -v chromium >/dev/null; then echo "engine-check: chromium is not installed (scripts/setup.sh)" >&2; exit 1; fi

mkdir -p "$WORK"
cp tests/browser/package.json tests/browser/engines.html tests/browser/check.mjs "$WORK/"
if ! (cd "$WORK" && npm install --no-audit --no-fund --loglevel=error >npm.log 2>&1); then
  cat "$WORK/npm.log" >&2
  echo "engine-check: npm install failed" >&2
  exit 1
fi

TOOL="$(realpath "$QVATOOL")"
DEMO="$(realpath "$MAKE_DEMO")"
cd "$WORK"
rm -rf ref demo.qva index.* trimmed.* multi* walk*.png
"$DEMO" demo.qva
"$TOOL" sheet -q --canvas image demo.qva index.png
"$TOOL" sheet -q --canvas image --trim demo.qva trimmed.png
"$TOOL" sheet -q --canvas image --max-size 256 -i 1-6 demo.qva multi.png
"$TOOL" export -q -f png --canvas image --data ref/data.json demo.qva ref/
# Animated PNG: an opaque image, one with an alpha plane, and a colour-keyed one.
for image in 1 6 7; do "$TOOL" anim -q -f apng demo.qva "$image" "walk$image.png"; done
node check.mjs . phaser:index.json pixi:index.json phaser:trimmed.json pixi:trimmed.json pixi:multi.json \
  phaser-multiatlas:multi.multiatlas.json \
  apng:walk1.png:1 apng:walk6.png:6 apng:walk7.png:7
