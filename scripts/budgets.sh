#!/bin/bash
# Peak memory and time of qvatool and qvaview on the hostile archives (tests/support/
# hostile_archives.h): files of a few hundred bytes whose headers declare pictures of up to
# 32767 x 32767 pixels. One line per case: exit code, peak RSS, wall time, files and bytes written.
#
#   scripts/budgets.sh                the programs of build-release (built first)
#   QVATOOL=... QVAVIEW=... scripts/budgets.sh
#                                     other builds of them (an older one, to compare)
#
# Every case runs under `ulimit -v` (QVA_BUDGETS_VMEM_KB, default 8 GB) so that a program without
# budgets is refused memory instead of taking the machine, and `ulimit -f` (QVA_BUDGETS_FILE_KB,
# default 1 GiB) so that it cannot fill the disk: such a run ends with "File too large". The
# window's screenshot goes to $QVA_BUDGETS_SHOT when set.
# Data goes to $QVA_BENCH_DIR (default /tmp/qva-bench-budgets), removed at the end.
set -u
cd "$(dirname "$0")/.." || exit 1

BUILD=build-release
WORK="${QVA_BENCH_DIR:-/tmp/qva-bench-budgets}"
VMEM_KB="${QVA_BUDGETS_VMEM_KB:-8000000}"
FILE_KB="${QVA_BUDGETS_FILE_KB:-1048576}"

cmake --preset release -DQVA_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" --target qvatool qvaview qva_make_hostile >/dev/null || exit 1
QVATOOL="${QVATOOL:-$BUILD/src/cli/qvatool}"
QVAVIEW="${QVAVIEW:-$BUILD/src/viewer/qvaview}"

H="$WORK/hostile"
OUT="$WORK/out"
rm -rf "$WORK" && mkdir -p "$H"
"$BUILD/tests/support/qva_make_hostile" "$H" || exit 1

printf '%-36s %4s %9s %8s %6s %14s  %s\n' case exit "peak MiB" seconds files bytes "first message"
# report NAME CODE: the line of a run whose /usr/bin/time report is in time.txt.
report() {
  local rss seconds files bytes message
  rss=$(awk -F': ' '/Maximum resident/ { printf "%.0f", $2 / 1024 }' "$WORK/time.txt")
  seconds=$(awk -F': ' '/Elapsed/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }' "$WORK/time.txt")
  files=$(find "$OUT" -type f | wc -l)
  bytes=$(du -sb "$OUT" | cut -f1)
  message=$(grep -v -e '^Command exited' -e '^Command terminated' "$WORK/stderr.txt" | head -1 | sed "s|$OUT/||g; s|$H/||g" | cut -c1-100)
  printf '%-36s %4s %9s %8s %6s %14s  %s\n' "$1" "$2" "$rss" "$seconds" "$files" "$bytes" "$message"
  rm -rf "$OUT"
}
# limited COMMAND...: COMMAND under the limits, timed, its output in stdout.txt and stderr.txt.
limited() {
  (
    ulimit -v "$VMEM_KB"
    ulimit -f "$FILE_KB"
    trap '' XFSZ
    exec /usr/bin/time -v -o "$WORK/time.txt" "$@" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
  )
}
# measure NAME COMMAND...: runs COMMAND with OUT empty and prints its line.
measure() {
  local name=$1
  shift
  rm -rf "$OUT" && mkdir -p "$OUT"
  limited "$@"
  report "$name" $?
}

for format in bmp tga png; do
  measure "export huge.qva $format -j 1" "$QVATOOL" export --quiet -f "$format" -j 1 "$H/huge.qva" "$OUT/h"
done
for format in bmp tga png; do
  measure "export huge128.qva $format -j 15" "$QVATOOL" export --quiet -f "$format" -j 15 "$H/huge128.qva" "$OUT/h"
done
measure "export largest64.qva tga -j 15" "$QVATOOL" export --quiet -f tga -j 15 "$H/largest64.qva" "$OUT/h"
measure "compose far.qva:0 over far.qva:1" "$QVATOOL" compose --layer "$H/far.qva:0" --layer "$H/far.qva:1" "$OUT/c"
measure "compose huge7.qva -j 15 (7 BMPs)" "$QVATOOL" compose -j 15 --layer "$H/huge7.qva:0" "$OUT/c"
measure "compose largest64.qva:0:0-6 -j 15" "$QVATOOL" compose -j 15 --layer "$H/largest64.qva:0:0-6" "$OUT/c"
measure "sheet huge128.qva -j 15" "$QVATOOL" sheet -j 15 "$H/huge128.qva" "$OUT/s.png"
measure "sheet half64.qva frames 0-2 -j 15" "$QVATOOL" sheet -j 15 -i 0 -F 0-2 "$H/half64.qva" "$OUT/s.png"
measure "sheet quarter8.qva -j 15" "$QVATOOL" sheet -j 15 "$H/quarter8.qva" "$OUT/s.png"
measure "frames --json repeated.qva 0" "$QVATOOL" frames --json "$H/repeated.qva" 0
measure "compose repeated.qva:all" "$QVATOOL" compose --layer "$H/repeated.qva:all" "$OUT/c"
measure "compose --project objects.qvaproj" "$QVATOOL" compose --project "$H/objects.qvaproj" "$OUT/c"
for format in webp gif; do
  measure "anim huge128.qva $format -j 15" "$QVATOOL" anim -j 15 -f "$format" "$H/huge128.qva" 0 "$OUT/a.$format"
  measure "anim quarter8.qva $format -j 15" "$QVATOOL" anim -j 15 -f "$format" "$H/quarter8.qva" 0 "$OUT/a.$format"
done

# The window opens huge.qva, which previews its first frame at once; the start-up notice is
# dismissed, a screenshot taken (window.png) and SIGTERM closes the window (exit 143).
# The process under PID whose name is NAME: the program that /usr/bin/time runs.
descendant() {
  local child
  for child in $(pgrep -P "$1"); do
    if [ "$(cat "/proc/$child/comm")" = "$2" ]; then echo "$child"; return; fi
    descendant "$child" "$2"
  done
}
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  rm -rf "$OUT" && mkdir -p "$OUT"
  Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$WORK/display" >/dev/null 2>&1 &
  XVFB=$!
  while [ ! -s "$WORK/display" ]; do sleep 0.1; done
  DISPLAY=":$(cat "$WORK/display")"
  export DISPLAY
  limited "$QVAVIEW" "$H/huge.qva" &
  RUN=$!
  sleep 4
  xdotool key Return
  sleep 6
  import -window root "${QVA_BUDGETS_SHOT:-$WORK/window.png}"
  kill -TERM "$(descendant "$RUN" qvaview)"
  wait "$RUN"
  report "qvaview huge.qva, preview" $?
  kill "$XVFB"
fi
rm -rf "$WORK"
