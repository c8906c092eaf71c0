#!/bin/sh
# scripts/fuzz.sh [SECONDS]: builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz (both programs too, so that clang compiles all of the
# project), then runs every target for SECONDS (default 60), all at once, and the archive and
# primitives targets once more under each narrower set of pixel kernels (QVA_KERNELS=sse2 and
# scalar) for a fifth of that (at least 5 s, at most SECONDS). Each target starts
# from its seeds (made at build time by the test archive builder) and from what earlier runs
# found; new corpus entries go to build-fuzz/corpus/<target>, logs to build-fuzz/logs and
# findings (crash-, leak-, timeout-, oom- inputs) to build-fuzz/findings.
# Fails when any target finds a crash, leak, timeout or out-of-memory.
set -eu
cd "$(dirname "$0")/.."
RUN_SECONDS="${1:-60}"
TARGETS="archive commands composite export files pack primitives project tga"
# The decoders' narrower kernels, which the machine's widest set would otherwise hide.
KERNEL_TARGETS="archive primitives"
KERNEL_SETS="sse2 scalar"
KERNEL_SECONDS=$((RUN_SECONDS / 5))
if [ "$KERNEL_SECONDS" -lt 5 ]; then KERNEL_SECONDS=$((RUN_SECONDS < 5 ? RUN_SECONDS : 5)); fi
BUILD=build-fuzz
JOBS="${JOBS:-$(nproc)}"

scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"
mkdir -p "$BUILD/logs" "$BUILD/findings"

# -timeout: no single input may take 10 s. -rss_limit_mb: the whole process stays under 2 GB.
# -malloc_limit_mb: no single allocation above 512 MB. The archive target draws only frames of at
# most 2^18 pixels (a frame of 32767 x 32767 legitimately asks for about 2 GB and belongs to
# the out-of-memory tests), so a larger request is a finding.
# The project target reads files of up to 128 KB, where a parse that is not linear in the text
# takes seconds: its timeout is 2 s. The commands target sets budgets of at most 8 MiB, so that
# any one allocation above 64 MB has escaped them.
# run_target TARGET [KERNELS]: KERNELS forces that set of pixel kernels, for a fifth of the time.
run_target() {
  target="$1"
  kernels="${2:-}"
  name="$target${kernels:+-$kernels}"
  seconds="$RUN_SECONDS"
  if [ -n "$kernels" ]; then seconds="$KERNEL_SECONDS"; fi
  limits="-timeout=10 -malloc_limit_mb=512"
  if [ "$target" = project ]; then limits="-timeout=2 -max_len=131072 -malloc_limit_mb=512"; fi
  if [ "$target" = commands ]; then limits="-timeout=10 -malloc_limit_mb=64"; fi
  mkdir -p "$BUILD/corpus/$target"
  # shellcheck disable=SC2086  # $limits is words
  QVA_KERNELS="$kernels" ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$BUILD/fuzz/${target}_fuzzer" -max_total_time="$seconds" $limits -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/findings/$name-" \
    "$BUILD/corpus/$target" "$BUILD/fuzz/seeds/$target" >"$BUILD/logs/$name.log" 2>&1
}

pids=""
for target in $TARGETS; do
  run_target "$target" &
  pids="$pids $target:$!"
done
for kernels in $KERNEL_SETS; do
  for target in $KERNEL_TARGETS; do
    run_target "$target" "$kernels" &
    pids="$pids $target-$kernels:$!"
  done
done

failed=0
for entry in $pids; do
  target="${entry%%:*}"
  if wait "${entry#*:}"; then result="ok"; else result="FAILED"; failed=1; fi
  summary="$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE)' "$BUILD/logs/$target.log" | tail -n 1 |
             sed -E 's/^#([0-9]+)[[:space:]]+[A-Z]+[[:space:]]+(cov: [0-9]+ ft: [0-9]+).*/\1 runs, \2/')"
  echo "fuzz: $target $result ($summary) log: $BUILD/logs/$target.log"
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: findings in $BUILD/findings:" >&2
  ls "$BUILD/findings" >&2
  exit 1
fi
