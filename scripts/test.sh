#!/usr/bin/env bash
# Sets everything up and runs all tests: installs the packages, configures one build of the
# program's code as it ships (clang, -O2) with AddressSanitizer and UndefinedBehaviorSanitizer
# and the fuzzers' coverage, builds it on all cores and runs ctest. GUI tests each start an X
# server of their own with the instrument's screen (640 x 480), so every label runs in one
# parallel ctest. Then the tests labelled threads run again in a ThreadSanitizer build (only
# they are built there), and every libFuzzer harness of tests/fuzz, from the first build, runs
# a fixed number of inputs from its seed corpus. Any failure, reported race or fuzzer crash
# fails the run, and so does a /media/hda1 (the instrument's data storage) that the run left
# where there was none; a crashing input is copied into the harness's corpus, where it stays
# as a regression case once committed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# Every test writes only below its own temporary folders, never to the instrument's data
# storage, which the program's configuration names by default: where the machine had no such
# folder before the run, the run fails if it has one afterwards.
storage=/media/hda1
storage_existed=0
if [ -e "$storage" ] || [ -L "$storage" ]; then storage_existed=1; fi

scripts/setup.sh

build="${QV_TEST_BUILD_DIR:-$root/build/test}"
tsan_build="${QV_TSAN_BUILD_DIR:-$root/build/tsan}"
# Inputs per fuzzer: enough to replay the corpus and explore around it, small enough to keep
# the whole run short on two cores.
fuzz_runs="${QV_FUZZ_RUNS:-3000}"
jobs="$(nproc)"
# Most tests wait on the simulated instrument's real time rather than compute, so ctest runs
# about twice as many at once as there are cores.
test_jobs=$((2 * jobs + 1))
export CC=clang CXX=clang++
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=ON -DQV_FUZZ=ON \
  >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
(cd "$build" && ctest --output-on-failure -j "$test_jobs") || status=$?

# Fuzzers, built beside the tests, several at once (some wait on their simulated devices more
# than they compute), in the background while the ThreadSanitizer build is made and run.
run_fuzzer() {
  local corpus="$1" name work report
  name="$(basename "$corpus")"
  work="$(mktemp -d)"
  mkdir "$work/new" "$work/tmp"
  # New inputs go to the scratch corpus first in the list; the repository's is only read.
  if TMPDIR="$work/tmp" "$build/tests/fuzz/$name" -runs="$fuzz_runs" -seed=1 -timeout=20 \
      -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix="$work/" "$work/new" "$corpus" \
      >"$work/log" 2>&1; then
    echo "fuzz: $name passed $fuzz_runs runs"
    rm -rf "$work"
    return 0
  fi
  report="fuzz: $name FAILED"$'\n'"$(tail -n 60 "$work/log")"
  for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -e "$artifact" ] || continue
    cp "$artifact" "$corpus"
    report+=$'\n'"fuzz: input kept as $corpus$(basename "$artifact")"
  done
  echo "$report"
  rm -rf "$work"
  return 1
}
export -f run_fuzzer
export build fuzz_runs
fuzz_log="$(mktemp)"
(
  printf '%s\0' "$root"/tests/fuzz/corpus/*/ |
    xargs -0 -P "$test_jobs" -I{} bash -c 'run_fuzzer "$1"' _ {}
) >"$fuzz_log" 2>&1 &
fuzz_pid=$!

# ThreadSanitizer: a reported race makes the test's exit status non-zero.
cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TSAN=ON \
  -DQV_BENCH=OFF >/dev/null
cmake --build "$tsan_build" -j "$jobs" --target qv_threads_tests
(
  cd "$tsan_build"
  TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:second_deadlock_stack=1" \
    ctest --output-on-failure -j "$test_jobs" -L threads
) || status=1

wait "$fuzz_pid" || status=1
cat "$fuzz_log"
rm -f "$fuzz_log"

if [ "$storage_existed" = 0 ] && { [ -e "$storage" ] || [ -L "$storage" ]; }; then
  {
    echo "FAILED: the tests left $storage behind, which did not exist before the run;"
    echo "a test wrote to the instrument's default paths instead of its own temporary folder."
    echo "It holds:"
    find "$storage" -maxdepth 3 || true
    echo "Remove $storage before the next run, or that run cannot see it again."
  } >&2
  status=1
fi
exit $status
