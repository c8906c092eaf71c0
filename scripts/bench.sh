#!/bin/sh
# Benchmarks, built in Release in build-release. Each mode prints the machine's core count and
# load average (/proc/loadavg) before and after, since other work on a shared machine slows
# every figure; ratios are taken between runs made side by side in the same conditions.
#
#   scripts/bench.sh [ARGS...]        every suite of qva_bench, briefly: five repetitions of
#                                     each, interleaved at random so that a change in the
#                                     machine's load falls on ours and the peers alike; the output
#                                     ends with one table of every ratio to a peer (best
#                                     repetitions), its target and whether it is met, and what
#                                     each peer is. ARGS go to qva_bench, e.g.
#                                     --benchmark_filter=RenderFrame32
#   scripts/bench.sh e2e [MEGABYTES]  end to end, qvatool export on real files of three archives:
#                                     sprites of every format in a spread of sizes, MEGABYTES
#                                     (default 1024) of 32-bit pixel data; 65,536 frames of
#                                     16 x 16; 64 frames of 1024 x 1024. Each to TGA, BMP and PNG
#                                     with --jobs 1 and with every core (at most 8), best of three
#                                     runs (nine for the big frames): frames/s, output MB/s, peak
#                                     memory. The many small frames also against the peer
#                                     qva_stb_export (the same frames written by stb_image_write),
#                                     and once more with a sync that ends each timed run. Ends
#                                     with one table of the ratios, their ceilings and targets (the
#                                     CPU's measured before and after the exports, PNG's the PNG
#                                     writer's own time on the same frames), and what bounds the
#                                     ceiling of each target missed (for the parallel exports of
#                                     sprites and big frames, also what parallel writers of files
#                                     of the same size gain). Data goes to $QVA_BENCH_DIR
#                                     (default /tmp/qva-bench-e2e), on the file system timed.
#   scripts/bench.sh tables [SECONDS] archives whose cost lies in their frame tables: times
#                                     qvatool compose of two images of 65,535 frames each, one
#                                     layer per image; then, for an archive of 1,000 image-table
#                                     entries naming one image of 65,535 frames, the work of
#                                     qvatool export before its first file (into a missing folder)
#                                     and the files written in SECONDS (default 30). Seconds and
#                                     peak memory. Data goes to $QVA_BENCH_DIR.
#   scripts/bench.sh budgets          peak memory and time on the hostile archives
#                                     (scripts/budgets.sh).
#   scripts/bench.sh pack [MEGABYTES] qvatool pack on the three archives of e2e (MEGABYTES as
#                                     there, default 256): each exported once with export
#                                     --format png --data, then packed back from those files
#                                     unedited (every frame compared and kept; the result must be
#                                     the archive byte for byte) and with every image re-encoded
#                                     (--format to 17, run-length, and to 98, blocks with alpha),
#                                     with --jobs 1 and with every core (at most 8), best of
#                                     three runs, beside the PNG export of the same frames:
#                                     megapixels/s and peak memory. Data goes to $QVA_BENCH_DIR.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ "${1:-}" = "budgets" ]; then exec scripts/budgets.sh; fi

BUILD=build-release
CORES="$(nproc)"
JOBS="$CORES"
if [ "$JOBS" -gt 8 ]; then JOBS=8; fi

# The standard Release flags, as a packager builds it.
cmake --preset release -DQVA_BUILD_BENCH=ON >/dev/null

QVATOOL="$BUILD/src/cli/qvatool"
WORK="${QVA_BENCH_DIR:-/tmp/qva-bench-e2e}"

machine_load() {
  echo "machine: $CORES cores, load average $1: $(cut -d' ' -f1-3 /proc/loadavg)"
}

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

if [ "${1:-}" != "e2e" ] && [ "${1:-}" != "pack" ]; then
  cmake --build "$BUILD" -j "$JOBS" --target qva_bench
  machine_load before
  STATUS=0
  "$BUILD/bench/qva_bench" --benchmark_min_time=0.05 --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true "$@" || STATUS=$?
  machine_load after
  exit "$STATUS"
fi

MODE="$1"
MEGABYTES="${2:-1024}"
if [ "$MODE" = pack ]; then MEGABYTES="${2:-256}"; fi
cmake --build "$BUILD" -j "$JOBS" --target qvatool qva_make_bench_archive qva_stb_export qva_ceiling
mkdir -p "$WORK"
OUT="$WORK/out"
RATIOS="$WORK/ratios"
: >"$RATIOS"

# make_archive NAME KIND [MEGABYTES]: $WORK/NAME.qva, made once and kept for later runs.
make_archive() {
  if [ ! -f "$WORK/$1.qva" ]; then
    "$BUILD/bench/qva_make_bench_archive" "$WORK/$1.qva.part" "$2" ${3:+"$3"}
    mv "$WORK/$1.qva.part" "$WORK/$1.qva"
  fi
  # Read once beforehand, so that every run finds the archive in the page cache.
  cat "$WORK/$1.qva" >/dev/null
}

# "<frames> <largest frame's pixels>" of an archive.
frame_counts() {
  "$QVATOOL" images "$1" | awk -F'\t' 'NR > 1 && NF > 3 { print $1 }' | while read -r image; do
    "$QVATOOL" frames "$1" "$image" | awk -F'\t' 'NR > 1 { print $2 * $3 }'
  done | awk '{ n++; if ($1 > m) m = $1 } END { print n + 0, m + 0 }'
}

# best_of SYNC COMMAND...: runs COMMAND $RUNS times into an empty $OUT and sets BEST to the
# fastest run's seconds (other load only ever slows a run) and RSS_KB to the largest peak
# memory. With SYNC "sync" each timed run ends with sync, so that the files are on the disk.
RUNS=3
best_of() {
  sync_after="$1"
  shift
  BEST=""
  RSS_KB=0
  for _ in $(seq "$RUNS"); do
    rm -rf "$OUT"
    mkdir -p "$OUT"
    sync
    START="$(date +%s.%N)"
    /usr/bin/time -v -o "$WORK/time.txt" "$@" >/dev/null
    if [ "$sync_after" = sync ]; then sync; fi
    END="$(date +%s.%N)"
    TAKEN="$(awk -v s="$START" -v e="$END" 'BEGIN { printf "%.3f", e - s }')"
    if [ -z "$BEST" ] || awk -v t="$TAKEN" -v b="$BEST" 'BEGIN { exit !(t < b) }'; then BEST="$TAKEN"; fi
    RUN_RSS="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/time.txt")"
    if [ "$RUN_RSS" -gt "$RSS_KB" ]; then RSS_KB="$RUN_RSS"; fi
  done
}

# ratio WHAT OURS_SECONDS PEER_SECONDS TARGET [CEILING [WHY]]: a line of the closing table; the
# ratio is the peer's time over ours (how many times as fast ours is), the target the least ratio
# accepted, "share:S" the least share S of CEILING (the most the ratio could be), or "-". WHY
# says what bounds CEILING, printed under the table when a missed target lies above it.
ratio() {
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "${5:--}" "${6:-}" >>"$RATIOS"
}

# parallel_gain N PREPARE COMMAND...: how many times as much N copies of COMMAND running at once
# get done as one alone, best of three of each: N x (one's seconds) / (the N's seconds). PREPARE
# runs, untimed, before each timed round.
parallel_gain() {
  copies="$1"
  prepare="$2"
  shift 2
  ONE=""
  ALL=""
  for _ in 1 2 3; do
    "$prepare"
    START="$(date +%s.%N)"
    "$@" >/dev/null
    END="$(date +%s.%N)"
    TAKEN="$(awk -v s="$START" -v e="$END" 'BEGIN { printf "%.3f", e - s }')"
    if [ -z "$ONE" ] || awk -v t="$TAKEN" -v b="$ONE" 'BEGIN { exit !(t < b) }'; then ONE="$TAKEN"; fi
    "$prepare"
    START="$(date +%s.%N)"
    for _ in $(seq "$copies"); do "$@" >/dev/null & done
    wait
    END="$(date +%s.%N)"
    TAKEN="$(awk -v s="$START" -v e="$END" 'BEGIN { printf "%.3f", e - s }')"
    if [ -z "$ALL" ] || awk -v t="$TAKEN" -v b="$ALL" 'BEGIN { exit !(t < b) }'; then ALL="$TAKEN"; fi
  done
  awk -v n="$copies" -v one="$ONE" -v all="$ALL" 'BEGIN { printf "%.2f", n * one / all }'
}

# Each round of files goes into an emptied folder, as each export run writes into an empty $OUT.
empty_out() { rm -rf "$OUT" && mkdir -p "$OUT"; }
nothing() { :; }

row() {
  awk -v a="$1" -v f="$2" -v j="$3" -v n="$4" -v t="$5" -v b="$6" -v rss="$7" -v bound="$8" 'BEGIN {
    printf "%-10s %-7s %4d %8d %9.3f %9.0f %9.1f %13.1f %10s\n", a, f, j, n, t, n / t, b / 1e6 / t, rss / 1024, bound
  }'
}

# "<frames> <pixels>" of an archive: every frame's pixels added up.
pixel_count() {
  "$QVATOOL" images "$1" | awk -F'\t' 'NR > 1 && NF > 3 { print $1 }' | while read -r image; do
    "$QVATOOL" frames "$1" "$image" | awk -F'\t' 'NR > 1 && $2 > 0 && $3 > 0 { print $2 * $3 }'
  done | awk '{ n++; p += $1 } END { print n + 0, p + 0 }'
}

# pack_row ARCHIVE WHAT JOBS PIXELS SECONDS RSS_KB
pack_row() {
  awk -v a="$1" -v w="$2" -v j="$3" -v p="$4" -v t="$5" -v rss="$6" 'BEGIN {
    printf "%-14s %-22s %4d %9.1f %9.3f %12.1f %13.1f\n", a, w, j, p / 1e6, t, p / 1e6 / t, rss / 1024
  }'
}

if [ "$MODE" = pack ]; then
  machine_load before
  make_archive "sprites-$MEGABYTES" sprites "$MEGABYTES"
  make_archive small small
  make_archive large-64 large
  printf '%-14s %-22s %4s %9s %9s %12s %13s\n' archive run jobs Mpixels seconds "Mpixels/s" "peak RSS MiB"
  for archive in "sprites-$MEGABYTES" small large-64; do
    BASE="$WORK/$archive.qva"
    SOURCE="$WORK/pack-$archive"
    COUNTS="$(pixel_count "$BASE")"
    PIXELS="${COUNTS#* }"
    if [ ! -f "$SOURCE/data.json" ]; then
      rm -rf "$SOURCE" && mkdir -p "$SOURCE"
      "$QVATOOL" export --format png --quiet --jobs "$JOBS" --data "$SOURCE/data.json.part" "$BASE" "$SOURCE/"
      mv "$SOURCE/data.json.part" "$SOURCE/data.json"
    fi
    # The images of drawn formats (not 40, whose chunks are not pictures) with frames.
    IMAGES="$("$QVATOOL" images "$BASE" | awk -F'\t' 'NR > 1 && NF > 3 && $3 != 40 && $4 > 0 { print $1 }')"
    for jobs in 1 "$JOBS"; do
      best_of nosync "$QVATOOL" export --format png --jobs "$jobs" --quiet "$BASE" "$OUT/f"
      pack_row "$archive" "export png" "$jobs" "$PIXELS" "$BEST" "$RSS_KB"
      EXPORT_SECONDS="$BEST"
      best_of nosync "$QVATOOL" pack --jobs "$jobs" --quiet "$BASE" "$SOURCE/data.json" "$OUT/packed.qva"
      pack_row "$archive" "pack, unedited" "$jobs" "$PIXELS" "$BEST" "$RSS_KB"
      "$QVATOOL" pack --jobs "$jobs" --quiet "$BASE" "$SOURCE/data.json" "$OUT/packed.qva" >/dev/null
      if ! cmp -s "$BASE" "$OUT/packed.qva"; then echo "bench: $archive did not pack back byte for byte" >&2; exit 1; fi
      ratio "$archive pack, unedited / export png, --jobs $jobs" "$BEST" "$EXPORT_SECONDS" -
      for code in 17 98; do
        set --
        for image in $IMAGES; do set -- "$@" --format "$image=$code"; done
        best_of nosync "$QVATOOL" pack --jobs "$jobs" --quiet "$@" "$BASE" "$OUT/packed.qva"
        pack_row "$archive" "pack, all as $code" "$jobs" "$PIXELS" "$BEST" "$RSS_KB"
        ratio "$archive pack, all as $code / export png, --jobs $jobs" "$BEST" "$EXPORT_SECONDS" -
      done
    done
  done
  rm -rf "$OUT"
  echo
  echo "Ratios (export's seconds / pack's: above 1 the pack is the faster)"
  awk -F'\t' '{ printf "%-60s  %9.3f s  %9.3f s  %7.2f\n", $1, $2, $3, $3 / $2 }' "$RATIOS"
  machine_load after
  exit 0
fi

machine_load before
make_archive "sprites-$MEGABYTES" sprites "$MEGABYTES"
make_archive small small
make_archive large-64 large
CPU_CEILING="$(parallel_gain "$JOBS" nothing "$BUILD/bench/qva_ceiling" cpu)"
FILES_CEILING="$(parallel_gain "$JOBS" empty_out "$BUILD/bench/qva_ceiling" files "$OUT" 8192)"
rm -rf "$OUT"
echo "ceilings: CPU, $JOBS busy processes against 1: ${CPU_CEILING}x; file system, $JOBS processes" \
  "creating and linking 8,192 files of 1 KiB each into one folder against 1: ${FILES_CEILING}x;" \
  "memcpy: $("$BUILD/bench/qva_ceiling" memcpy) MB/s"
printf '%-10s %-7s %4s %8s %9s %9s %9s %13s %10s\n' archive format jobs frames seconds frames/s "out MB/s" \
  "peak RSS MiB" "bound MiB"
for archive in "sprites-$MEGABYTES" small large-64; do
  # The few big frames take a fraction of a second: more runs, so that one finds the machine idle.
  RUNS=3
  if [ "$archive" = large-64 ]; then RUNS=9; fi
  COUNTS="$(frame_counts "$WORK/$archive.qva")"
  FRAMES="${COUNTS% *}"
  LARGEST="${COUNTS#* }"
  TGA_SINGLE=""
  for format in tga bmp png; do
    SINGLE=""
    for jobs in 1 "$JOBS"; do
      best_of nosync "$QVATOOL" export --format "$format" --jobs "$jobs" --quiet "$WORK/$archive.qva" "$OUT/f"
      # The bound: one 32-bit frame (and for BMP its 16-bit bitmap, for PNG its filtered rows
      # and compressed file) per worker, plus 8 MiB.
      PER_PIXEL=6
      if [ "$format" = png ]; then PER_PIXEL=12; fi
      row "$archive" "$format" "$jobs" "$FRAMES" "$BEST" "$(du -sb "$OUT" | cut -f1)" "$RSS_KB" \
        "$(awk -v j="$jobs" -v l="$LARGEST" -v b="$PER_PIXEL" 'BEGIN { printf "%.1f", j * l * b / 1048576 + 8 }')"
      if [ -z "$SINGLE" ]; then
        SINGLE="$BEST"
        if [ "$archive" != small ]; then
          # The file system's gain from parallel writers of files like these: $JOBS processes
          # each writing its share of the frames (at most 64) as files of this export's mean
          # size, into one folder, against one.
          FILE_BYTES=$(($(du -sb "$OUT" | cut -f1) / FRAMES))
          SHARE=$((FRAMES / JOBS))
          if [ "$SHARE" -gt 64 ]; then SHARE=64; fi
          WRITES_CEILING="$(parallel_gain "$JOBS" empty_out "$BUILD/bench/qva_ceiling" files "$OUT" "$SHARE" \
            "$FILE_BYTES")"
        fi
      else
        # Many small files are held to the file system's ceiling, big frames to the CPU's.
        if [ "$archive" = small ]; then
          ratio "$archive $format: --jobs $JOBS / --jobs 1" "$BEST" "$SINGLE" share:0.90 "$FILES_CEILING"
        else
          # The CPU ceiling is measured again after the exports: "cpu" stands for the lower.
          ratio "$archive $format: --jobs $JOBS / --jobs 1" "$BEST" "$SINGLE" \
            "$(awk -v j="$JOBS" 'BEGIN { printf "%.2f", 0.7 * j }')" cpu \
            "$JOBS busy processes get no more done than that against 1 on this machine in this run; $JOBS writing \
$SHARE files each of this export's mean size ($FILE_BYTES bytes) into one folder get ${WRITES_CEILING}x, and \
the kernel's part of the export's CPU time (page-cache writes, the first touch of each worker's picture) \
grows with the workers"
        fi
      fi
      if [ "$format" = tga ] && [ "$jobs" = 1 ]; then TGA_SINGLE="$BEST"; fi
      if [ "$format" = tga ] && [ "$archive" = small ]; then
        if [ "$jobs" = 1 ]; then OURS_SMALL_1="$BEST"; else OURS_SMALL_N="$BEST"; fi
      fi
    done
    if [ "$format" = png ]; then
      PNG_TARGET=0.20
      if [ "$archive" = small ]; then PNG_TARGET=0.50; fi
      # No PNG export is faster than its writer alone: the row pass and libdeflate, which is
      # most of it.
      WRITER="$("$BUILD/bench/qva_ceiling" png "$WORK/$archive.qva")"
      WRITER_SECONDS="${WRITER% *}"
      ratio "$archive: png / tga, --jobs 1" "$SINGLE" "$TGA_SINGLE" "$PNG_TARGET" \
        "$(awk -v t="$TGA_SINGLE" -v w="$WRITER_SECONDS" 'BEGIN { printf "%.3f", t / w }')" \
        "the PNG writer alone (row pass and libdeflate) takes $WRITER_SECONDS s over these frames, $(awk \
          -v w="$WRITER" 'BEGIN { split(w, f, " "); printf "%.0f", f[2] / f[1] }') MB/s of RGBA"
    fi
  done
done

# The peer of the many small frames: the same frames drawn by our renderer and written by
# stb_image_write's run-length TGA writer, one thread, straight into each file's name (no
# temporary file, nothing atomic), with other bytes than ours (its own packets, no ID text, rows
# bottom-up). It has no parallel mode: the target holds qvatool as it runs by default, on every
# core; the --jobs 1 ratio is shown beside it.
RUNS=3
best_of nosync "$BUILD/bench/qva_stb_export" "$WORK/small.qva" "$OUT/f"
row small stb-tga 1 65536 "$BEST" "$(du -sb "$OUT" | cut -f1)" "$RSS_KB" -
ratio "small tga --jobs $JOBS / stb_image_write" "$OURS_SMALL_N" "$BEST" 1.50
ratio "small tga --jobs 1 / stb_image_write" "$OURS_SMALL_1" "$BEST" -
# With sync the disk's own speed is in every figure, which neither program controls: for
# information only.
best_of sync "$BUILD/bench/qva_stb_export" "$WORK/small.qva" "$OUT/f"
STB_SYNCED="$BEST"
row small+sync stb-tga 1 65536 "$BEST" "$(du -sb "$OUT" | cut -f1)" "$RSS_KB" -
best_of sync "$QVATOOL" export --format tga --jobs "$JOBS" --quiet "$WORK/small.qva" "$OUT/f"
row small+sync tga "$JOBS" 65536 "$BEST" "$(du -sb "$OUT" | cut -f1)" "$RSS_KB" -
ratio "small+sync tga --jobs $JOBS / stb_image_write" "$BEST" "$STB_SYNCED" -
rm -rf "$OUT"
CPU_CEILING_AFTER="$(parallel_gain "$JOBS" nothing "$BUILD/bench/qva_ceiling" cpu)"
echo "ceiling after the exports: CPU, $JOBS busy processes against 1: ${CPU_CEILING_AFTER}x"

echo
echo "Peers: --jobs 1 is qvatool itself on one core; png / tga is our TGA export of the same archive;"
echo "  stb_image_write writes the same pixels with other bytes (its own packets, no ID text, rows"
echo "  bottom-up) from one thread, non-atomically."
echo "Ratios (peer's seconds / ours: how many times as fast ours is; ceiling = the most the ratio could"
echo "  be, share = ratio / ceiling; target = the least ratio accepted, or the least share; the ceiling"
echo "  of png / tga is TGA's export seconds over the PNG writer's own on the same drawn frames; the"
echo "  CPU ceiling the lower of the two measured before and after the exports)"
awk -F'\t' -v cpu="$(awk -v a="$CPU_CEILING" -v b="$CPU_CEILING_AFTER" 'BEGIN { print a < b ? a : b }')" '
  { w = length($1) > w ? length($1) : w; line[NR] = $0 }
  END {
    printf "%-" w "s  %9s  %9s  %7s  %7s  %5s  %s\n", "case", "ours s", "peer s", "ratio", "ceiling", "share", "target"
    for (i = 1; i <= NR; i++) {
      split(line[i], f, "\t")
      if (f[5] == "cpu") f[5] = cpu
      r = f[2] > 0 ? f[3] / f[2] : 0
      ceiling = f[5] == "-" ? "-" : sprintf("%.2f", f[5])
      share = f[5] == "-" || f[5] <= 0 ? "-" : sprintf("%.2f", r / f[5])
      if (f[4] == "-") verdict = "-"
      else if (f[4] ~ /^share:/) {
        least = substr(f[4], 7)
        verdict = "share >= " least (share != "-" && share + 0 >= least + 0 ? "  met" : "  MISSED")
      } else verdict = ">= " f[4] (r >= f[4] ? "  met" : "  MISSED")
      printf "%-" w "s  %9.3f  %9.3f  %7.2f  %7s  %5s  %s\n", f[1], f[2], f[3], r, ceiling, share, verdict
      if (verdict ~ /MISSED/ && f[6] != "") why[++whys] = sprintf("  %s: %.2f of its ceiling %.2f%s: %s", f[1],
        share, f[5], f[5] + 0 < f[4] + 0 ? ", which lies below the target" : "", f[6])
    }
    if (whys > 0) print "Missed targets, and what bounds their ceilings:"
    for (i = 1; i <= whys; i++) print why[i]
  }' "$RATIOS"
machine_load after
