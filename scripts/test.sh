#!/bin/sh
# The whole test suite: installs what it needs, builds, runs every test, then builds the
# tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them there too.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

JOBS="$(nproc)"
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVA_BUILD_GUI=ON
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS"
# The benchmarks check their outputs against plain reference code before they time anything;
# one very short run keeps those checks in the suite (scripts/bench.sh gives real figures).
build/bench/qva_bench --benchmark_min_time=0.001 > build/bench-smoke.log 2>&1 || { cat build/bench-smoke.log; exit 1; }

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVA_SANITIZE=ON -DQVA_BUILD_GUI=ON -DQVA_BUILD_BENCH=OFF
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS"

# A smoke pass of every fuzz target (scripts/fuzz.sh runs the long ones).
scripts/fuzz.sh 5
