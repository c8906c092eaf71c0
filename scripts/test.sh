#!/bin/sh
# The whole test suite: installs what it needs, builds with warnings as errors and runs every
# test, interrupts a few exports (scripts/interrupt-check.sh), checks the benchmarks' outputs,
# builds the plain Release build a packager makes, installs it into a staging folder and
# validates what it installed, runs the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and ends with a short pass of every fuzz target.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

JOBS="$(nproc)"

# The scripts, the test scripts and the bash completion pass shellcheck.
shellcheck scripts/*.sh tests/*/*.sh data/qvatool.bash

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS"
ctest --preset dev -j "$JOBS"
# The decoders and exports again on each narrower set of row kernels, as processors without
# AVX2 or without vectors run them.
for KERNELS in scalar sse2; do
  QVA_KERNELS="$KERNELS" ctest --preset dev -j "$JOBS" -R 'Render|Reference|PixelRows|DrawRuns|ChooseKernels|Export'
done
# The demo's sheets and animated PNGs in Phaser and PixiJS under Chromium (5 s once npm has the
# engines in build/engine-check).
cmake --build --preset dev --target qva_make_demo >/dev/null
scripts/engine-check.sh build
# A few interrupted exports of qvatool, on both ways of writing a file (12 s; the window's runs
# add 25 s each and are left to the full run).
scripts/interrupt-check.sh 5 0
# The benchmarks check their outputs against plain reference code before they time anything;
# one very short run keeps those checks in the suite (scripts/bench.sh gives real figures).
build/bench/qva_bench --benchmark_min_time=0.001 > build/bench-smoke.log 2>&1 || { cat build/bench-smoke.log; exit 1; }

# What a packager runs: the distribution's Release flags with GCC, no warnings as errors; then
# the installation into a staging folder, validated. That both programs also compile with clang,
# warnings allowed, the fuzz build at the end shows: it compiles them with clang.
cmake --preset release -DQVA_BUILD_TESTS=OFF -DQVA_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release -j "$JOBS"
rm -rf build-release/staging
DESTDIR="$(pwd)/build-release/staging" cmake --install build-release --prefix /usr >/dev/null
scripts/check-install.sh build-release/staging/usr

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS"
ctest --preset asan -j "$JOBS"

# A smoke pass of every fuzz target (scripts/fuzz.sh runs the long ones), built with clang
# together with both programs.
scripts/fuzz.sh 5
