#!/bin/bash
# Interrupts exports at random moments and checks what they leave behind.
#
#   scripts/interrupt-check.sh [RUNS [WINDOW_RUNS]]
#
# RUNS times (default 100) on each of the two ways a file is written (an unnamed O_TMPFILE file
# linked in at the end, and a named temporary renamed over the output, as on file systems without
# O_TMPFILE: the preloaded shim the tests use refuses O_TMPFILE), qvatool export is stopped by
# SIGINT and SIGTERM in turn, after a random time up to a little longer than the whole export
# takes. Runs alternate between an archive of many small frames (BMP files) and one of a few
# large frames (TGA files, each taking a while to write), and half the output names hold
# an older file (mode 640) beforehand. After each run: the exit code is 130 or 143 (0 when the
# export had finished), no temporary or other stray file is left, every output file is the older
# file untouched or byte for byte the file of an uninterrupted export, and a replaced file kept
# its mode. Then WINDOW_RUNS times (default 4) qvaview, on a virtual display, is closed by a
# signal while it saves an image's frames, with the same checks (exit 130 or 143).
# Prints one line per fault and the counts at the end; exits 1 when anything was wrong.
# QVATOOL=... QVAVIEW=... check other builds of the programs.
set -u
cd "$(dirname "$0")/.." || exit 1
RUNS="${1:-100}"
WINDOW_RUNS="${2:-4}"
BUILD="${QVA_BUILD:-build}"

cmake --preset dev >/dev/null
cmake --build "$BUILD" --target qvatool qvaview qva_make_bench_archive qva_no_tmpfile qvatestbuilder \
  qva_make_hostile >/dev/null || exit 1
QVATOOL="${QVATOOL:-$BUILD/src/cli/qvatool}"
QVAVIEW="${QVAVIEW:-$BUILD/src/viewer/qvaview}"
SHIM="$(pwd)/$BUILD/tests/imagefile/libqva_no_tmpfile.so"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/qva-interrupt-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bench/qva_make_bench_archive" "$WORK/many.qva" sprites 128 >/dev/null || exit 1
"$BUILD/tests/support/qva_make_hostile" "$WORK" || exit 1
# Frames 0 to 11 of 8192 x 8192 pixels (a 1 x 1 tile each): every file takes a while to write.
BIG=(-i 0 -F 0-11 "$WORK/half64.qva")
MANY=("$WORK/many.qva")

# The cases: name, format, archive arguments. Each gets a reference export and its duration.
CASES=("many bmp" "big tga" "many png" "big tga")
declare -A SECONDS_OF
for case in "${CASES[@]}"; do
  read -r -a words <<<"$case"
  set -- "${words[@]}"
  [ -d "$WORK/ref-$1-$2" ] && continue
  if [ "$1" = many ]; then args=("${MANY[@]}"); else args=("${BIG[@]}"); fi
  mkdir -p "$WORK/ref-$1-$2"
  start=$(date +%s.%N)
  "$QVATOOL" export --quiet -f "$2" "${args[@]}" "$WORK/ref-$1-$2/f" || exit 1
  SECONDS_OF[$1-$2]=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f", e - s }')
  (cd "$WORK/ref-$1-$2" && md5sum -- * | sort -k2) >"$WORK/ref-$1-$2.md5"
  echo "reference $1 $2: $(find "$WORK/ref-$1-$2" -maxdepth 1 -type f | wc -l) files, ${SECONDS_OF[$1-$2]} s"
done

FAULTS=0
declare -A COUNT
note() { echo "$1"; FAULTS=$((FAULTS + 1)); }

# check NAME CODE FOLDER REFERENCE: the checks after a run; counts its exit code.
check() {
  local name=$1 code=$2 out=$3 ref=$4
  COUNT[$code]=$((${COUNT[$code]:-0} + 1))
  case $code in 0 | 130 | 143) ;; *) note "$name: exit code $code" ;; esac
  # Every file with its checksum and mode, against the complete files and the older ones.
  (cd "$out" && find . -maxdepth 1 -type f -printf '%P\0' | xargs -0 -r md5sum --) >"$WORK/now.md5"
  find "$out" -maxdepth 1 -type f -printf '%P %m\n' >"$WORK/modes.txt"
  while read -r problem; do note "$name: $problem"; done < <(awk '
    FILENAME == ARGV[1] { complete[$0] = 1; next }
    FILENAME == ARGV[2] { older[$0] = 1; named[$2] = 1; next }
    FILENAME == ARGV[3] { mode[$1] = $2; next }
    {
      if ($0 in complete) { if (($2 in named) && mode[$2] != "640") print $2 " replaced with mode " mode[$2] }
      else if (!($0 in older)) print $2 " is neither complete nor the older file"
    }' "$WORK/$ref.md5" "$WORK/old.md5" "$WORK/modes.txt" "$WORK/now.md5")
}

# prepare FOLDER REFERENCE: an output folder where every other name holds an older file.
prepare() {
  local out=$1 ref=$2 k=0 path file older=()
  rm -rf "$out" && mkdir -p "$out"
  for path in "$WORK/$ref"/*; do
    file=${path##*/}
    if [ $((k % 2)) = 0 ]; then echo "older $file" >"$out/$file" && older+=("$out/$file"); fi
    k=$((k + 1))
  done
  chmod 640 "${older[@]}"
  (cd "$out" && md5sum -- * | sort -k2) >"$WORK/old.md5"
}

# started COMMAND...: runs COMMAND in the background under /usr/bin/time, which tells how it
# ended (an exit code, or the signal that killed it), with $PRELOAD preloaded. A background job of
# a script starts with SIGINT ignored: the program is started as from a terminal, with both
# signals at their defaults. stopped SIGNAL sends it the signal unless it has ended; ended waits
# for it and sets ENDED to its exit code, or "killed by signal N".
started() {
  env --default-signal=INT,TERM LD_PRELOAD="$PRELOAD" /usr/bin/time -o "$WORK/status.txt" -f '%x' "$@" \
    >/dev/null 2>"$WORK/stderr.txt" &
  WAITER=$!
  for _ in 1 2 3 4 5 6 7 8 9 10; do PROGRAM=$(pgrep -P "$WAITER") && break; sleep 0.01; done
}
stopped() { if [ -n "$PROGRAM" ]; then kill -s "$1" "$PROGRAM" 2>/dev/null; fi; }
ended() {
  wait "$WAITER"
  if grep -q 'terminated by signal' "$WORK/status.txt"; then
    ENDED="killed by signal $(sed -n 's/.*terminated by signal //p' "$WORK/status.txt")"
  else
    ENDED=$(tail -n 1 "$WORK/status.txt")
  fi
}

RUN=0
for path in tmpfile named; do
  if [ "$path" = named ]; then PRELOAD="$SHIM"; else PRELOAD=""; fi
  for ((i = 0; i < RUNS; i++)); do
    read -r -a words <<<"${CASES[$((i % ${#CASES[@]}))]}"
    set -- "${words[@]}"
    if [ "$1" = many ]; then args=("${MANY[@]}"); else args=("${BIG[@]}"); fi
    signal=$([ $((RUN % 2)) = 0 ] && echo INT || echo TERM)
    ref="ref-$1-$2"
    prepare "$WORK/out" "$ref"
    started "$QVATOOL" export --quiet -f "$2" "${args[@]}" "$WORK/out/f"
    sleep "$(awk -v t="${SECONDS_OF[$1-$2]}" -v r="$RANDOM" 'BEGIN { printf "%.3f", t * 1.1 * r / 32767 }')"
    stopped "$signal"
    ended
    check "run $RUN ($path, $1 $2, SIG$signal)" "$ENDED" "$WORK/out" "$ref"
    RUN=$((RUN + 1))
  done
done
echo "qvatool: $RUN runs; exit codes: $(for c in "${!COUNT[@]}"; do printf '%s x %s, ' "$c" "${COUNT[$c]}"; done)"

# The window: the image list's Ctrl+Shift+S saves every frame of image 0 of half64.qva (64 frames
# of 8192 x 8192) as TGA files, out/w_0_NN.tga; after a random time a signal closes the window.
if [ "$WINDOW_RUNS" -gt 0 ]; then
  unset COUNT
  declare -A COUNT
  mkdir -p "$WORK/ref-window"
  "$QVATOOL" export --quiet -f tga -i 0 -F 0-63 "$WORK/half64.qva" "$WORK/ref-window/w" || exit 1
  (cd "$WORK/ref-window" && md5sum -- * | sort -k2) >"$WORK/ref-window.md5"
  Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$WORK/display" >/dev/null 2>&1 &
  XVFB=$!
  while [ ! -s "$WORK/display" ]; do sleep 0.1; done
  DISPLAY=":$(cat "$WORK/display")"
  export DISPLAY
  PRELOAD=""
  for ((i = 0; i < WINDOW_RUNS; i++)); do
    signal=$([ $((i % 2)) = 0 ] && echo INT || echo TERM)
    prepare "$WORK/out" ref-window
    started "$QVAVIEW" "$WORK/half64.qva"
    sleep 3; xdotool key Return; sleep 1
    xdotool windowmove "$(xdotool search --name '^Kelvora QVA 察看器$' | head -1)" 0 0; sleep 0.5
    xdotool mousemove 20 196 click 1; sleep 0.5
    xdotool key ctrl+shift+s; sleep 1.5
    xdotool type "$WORK/out/w"; xdotool key Return
    sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", 0.2 + 4 * r / 32767 }')"
    stopped "$signal"
    ended
    code_seen=$ENDED
    check "window run $i (SIG$signal)" "$code_seen" "$WORK/out" ref-window
    [ "$code_seen" = 0 ] && note "window run $i: the window was not closed by the signal"
    echo "window run $i (SIG$signal): exit $code_seen, $(find "$WORK/out" -maxdepth 1 -type f | wc -l) files of 64 there"
  done
  kill "$XVFB"
  echo "qvaview: $WINDOW_RUNS runs; exit codes: $(for c in "${!COUNT[@]}"; do printf '%s x %s, ' "$c" "${COUNT[$c]}"; done)"
fi
echo "faults: $FAULTS"
[ "$FAULTS" = 0 ]
