#!/bin/sh
# Benchmarks, built in Release in build-release.
#
#   scripts/bench.sh [ARGS...]        every suite of qva_bench, briefly: five repetitions of
#                                     each, interleaved at random so that a change in the
#                                     machine's load falls on ours and the peers alike; the table
#                                     of ratios to the peers (best repetitions) ends the output.
#                                     ARGS go to qva_bench, e.g. --benchmark_filter=RenderFrame32
#   scripts/bench.sh e2e [MEGABYTES]  end to end: generates an archive of MEGABYTES (default 1024)
#                                     of 32-bit pixel data, then times qvatool export to TGA, BMP and
#                                     PNG with --jobs 1 and with every core (at most 8), and reports
#                                     frames/s, output MB/s, the speed-up and peak memory (best of
#                                     three runs each). Data goes to $QVA_BENCH_DIR (default
#                                     /tmp/qva-bench-e2e).
#   scripts/bench.sh tables [SECONDS] archives whose cost lies in their frame tables: times
#                                     qvatool compose of two images of 65,535 frames each, one
#                                     layer per image; then, for an archive of 1,000 image-table
#                                     entries naming one image of 65,535 frames, the work of
#                                     qvatool export before its first file (into a missing folder)
#                                     and the files written in SECONDS (default 30). Seconds and
#                                     peak memory. Data goes to $QVA_BENCH_DIR.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

BUILD=build-release
CORES="$(nproc)"
JOBS="$CORES"
if [ "$JOBS" -gt 8 ]; then JOBS=8; fi

# The standard Release flags, as a packager builds it.
cmake --preset release -DQVA_BUILD_BENCH=ON >/dev/null

QVATOOL="$BUILD/src/cli/qvatool"
WORK="${QVA_BENCH_DIR:-/tmp/qva-bench-e2e}"

# "<seconds> s, peak RSS <MiB> MiB" from a /usr/bin/time -v report.
time_figures() {
  awk -F': ' '/Elapsed/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
              /Maximum resident/ { r = $2 } END { printf "%.2f s, peak RSS %.1f MiB", s, r / 1024 }' "$1"
}

if [ "${1:-}" = "tables" ]; then
  SECONDS_GIVEN="${2:-30}"
  cmake --build "$BUILD" -j "$JOBS" --target qvatool qva_make_table_archive
  mkdir -p "$WORK"
  "$BUILD/bench/qva_make_table_archive" "$WORK/two-images.qva" two-images
  "$BUILD/bench/qva_make_table_archive" "$WORK/repeated-offset.qva" repeated-offset
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  /usr/bin/time -v -o "$WORK/time.txt" "$QVATOOL" compose --layer "$WORK/two-images.qva:0" \
    --layer "$WORK/two-images.qva:1" "$WORK/out/c" >/dev/null
  echo "compose A:0 over A:1, 65,535 rows: $(time_figures "$WORK/time.txt")"
  /usr/bin/time -v -o "$WORK/time.txt" "$QVATOOL" export --quiet "$WORK/repeated-offset.qva" \
    "$WORK/missing/x" 2>/dev/null || true
  echo "export of the repeated-offset archive, up to its first file: $(time_figures "$WORK/time.txt")"
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  "$QVATOOL" export --quiet --jobs "$JOBS" "$WORK/repeated-offset.qva" "$WORK/out/x" &
  EXPORT_PID=$!
  sleep "$SECONDS_GIVEN"
  PEAK_KB="$(awk '/VmHWM/ { print $2 }' "/proc/$EXPORT_PID/status")"
  kill "$EXPORT_PID"
  wait "$EXPORT_PID" 2>/dev/null || true
  FILES="$(find "$WORK/out" -name 'x_*' | wc -l)"
  echo "export of the repeated-offset archive, $JOBS jobs: $FILES files in $SECONDS_GIVEN s," \
    "peak RSS $((PEAK_KB / 1024)) MiB"
  rm -rf "$WORK/out"
  exit 0
fi

if [ "${1:-}" != "e2e" ]; then
  cmake --build "$BUILD" -j "$JOBS" --target qva_bench
  echo "bench: $CORES cores"
  exec "$BUILD/bench/qva_bench" --benchmark_min_time=0.05 --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true "$@"
fi

MEGABYTES="${2:-1024}"
ARCHIVE="$WORK/sprites-$MEGABYTES.qva"
cmake --build "$BUILD" -j "$JOBS" --target qvatool qva_make_bench_archive
mkdir -p "$WORK"
if [ ! -f "$ARCHIVE" ]; then
  "$BUILD/bench/qva_make_bench_archive" "$ARCHIVE.part" "$MEGABYTES"
  mv "$ARCHIVE.part" "$ARCHIVE"
fi
# Frame counts and sizes, for the totals and for the memory bound (the largest frame).
"$QVATOOL" images "$ARCHIVE" | awk -F'\t' 'NR > 1 && NF > 3 { print $1 }' >"$WORK/images"
FRAMES=0
LARGEST=0
while read -r image; do
  set -- $("$QVATOOL" frames "$ARCHIVE" "$image" | awk -F'\t' 'NR > 1 { n++; a = $2 * $3; if (a > m) m = a } END { print n + 0, m + 0 }')
  FRAMES=$((FRAMES + $1))
  if [ "$2" -gt "$LARGEST" ]; then LARGEST="$2"; fi
done <"$WORK/images"
# Read once beforehand, so that every run finds the archive in the page cache.
cat "$ARCHIVE" >/dev/null

echo "bench e2e: $CORES cores, $(du -m "$ARCHIVE" | cut -f1) MiB archive, $FRAMES frames," \
  "largest frame $((LARGEST * 4 / 1024)) KiB at 32 bits"
printf '%-6s %4s %8s %9s %9s %9s %9s %13s %14s\n' format jobs frames seconds frames/s "out MB/s" speed-up \
  "peak RSS MiB" "bound MiB"
# Each configuration runs three times; the fastest counts (other load only ever slows a run),
# and the largest peak memory.
for format in tga bmp png; do
  SINGLE=""
  for jobs in 1 "$JOBS"; do
    BEST=""
    RSS_KB=0
    for run in 1 2 3; do
      OUT="$WORK/out"
      rm -rf "$OUT"
      mkdir -p "$OUT"
      START="$(date +%s.%N)"
      /usr/bin/time -v -o "$WORK/time.txt" "$QVATOOL" export --format "$format" --jobs "$jobs" --quiet \
        "$ARCHIVE" "$OUT/f"
      END="$(date +%s.%N)"
      TAKEN="$(awk -v s="$START" -v e="$END" 'BEGIN { printf "%.3f", e - s }')"
      if [ -z "$BEST" ] || awk -v t="$TAKEN" -v b="$BEST" 'BEGIN { exit !(t < b) }'; then BEST="$TAKEN"; fi
      RUN_RSS="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/time.txt")"
      if [ "$RUN_RSS" -gt "$RSS_KB" ]; then RSS_KB="$RUN_RSS"; fi
    done
    OUT_BYTES="$(du -sb "$OUT" | cut -f1)"
    if [ -z "$SINGLE" ]; then SINGLE="$BEST"; fi
    # The bound: one 32-bit frame (and for BMP its 16-bit bitmap) per worker, plus 8 MiB.
    awk -v f="$format" -v j="$jobs" -v n="$FRAMES" -v t="$BEST" -v one="$SINGLE" -v b="$OUT_BYTES" \
        -v rss="$RSS_KB" -v largest="$LARGEST" 'BEGIN {
      bound = j * largest * 6 / 1048576 + 8
      printf "%-6s %4d %8d %9.3f %9.0f %9.1f %9.2f %13.1f %14.1f\n", f, j, n, t, n / t, b / 1e6 / t, one / t,
             rss / 1024, bound
    }'
  done
done
rm -rf "$WORK/out"
echo "speed-up target: >= 0.7 x jobs ($(awk -v j="$JOBS" 'BEGIN { printf "%.1f", 0.7 * j }') with $JOBS jobs)"
