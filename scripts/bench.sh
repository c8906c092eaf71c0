#!/bin/sh
# Builds the benchmarks (Release, in build-benchmarks) and runs every suite briefly: three
# repetitions of each, interleaved at random so that a change in the machine's load falls on
# ours and the peers alike. The table of ratios to the peers ends the output.
# Arguments go to qva_bench, e.g. scripts/bench.sh --benchmark_filter=RenderFrame32
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

BUILD=build-benchmarks
JOBS="$(nproc)"
if [ "$JOBS" -gt 8 ]; then JOBS=8; fi

# -O2, as the default build of the project compiles; GCC 12 at -O3 reports false
# stringop-overflow errors inside std::vector.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DQVA_BUILD_GUI=OFF -DQVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target qva_bench

echo "bench: $(nproc) cores"
"$BUILD/bench/qva_bench" --benchmark_min_time=0.05 --benchmark_repetitions=3 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
