#!/usr/bin/env bash
# Sets everything up and runs all tests: installs the packages, configures a Debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer, builds on all cores and runs ctest.
# Tests labelled gui run under a virtual X server of the instrument's screen size (640 x 480).
# Then the tests labelled threads run again in a ThreadSanitizer build (only they are built
# there), and every libFuzzer harness of tests/fuzz, built with clang, runs a fixed number of
# inputs from its seed corpus. Any failure, reported race or fuzzer crash fails the run; a
# crashing input is copied into the harness's corpus, where it stays as a regression case
# once committed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/setup.sh

build="${QV_TEST_BUILD_DIR:-$root/build/test}"
tsan_build="${QV_TSAN_BUILD_DIR:-$root/build/tsan}"
fuzz_build="${QV_FUZZ_BUILD_DIR:-$root/build/fuzz}"
# Inputs per fuzzer: enough to replay the corpus and explore around it, small enough to keep
# the whole run short on two cores.
fuzz_runs="${QV_FUZZ_RUNS:-3000}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd "$build"
status=0
ctest --output-on-failure -j "$jobs" -LE gui || status=$?
# Counted, not grep -q: a grep that stops reading early kills ctest with SIGPIPE, and under
# pipefail the GUI tests would then be skipped without a word.
gui_tests="$(ctest -N -L gui | grep -c 'Test *#' || true)"
if [ "${gui_tests:-0}" -gt 0 ]; then
  xvfb-run -a -s "-screen 0 640x480x24" ctest --output-on-failure -j "$jobs" -L gui || status=$?
fi
cd "$root"

# ThreadSanitizer: a reported race makes the test's exit status non-zero.
cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON \
  -DQV_BENCH=OFF >/dev/null
cmake --build "$tsan_build" -j "$jobs" --target qv_threads_tests
(
  cd "$tsan_build"
  TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:second_deadlock_stack=1" \
    ctest --output-on-failure -j "$jobs" -L threads
) || status=1

# Fuzzers.
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
cmake --build "$fuzz_build" -j "$jobs" --target qv_fuzzers
for corpus in "$root"/tests/fuzz/corpus/*/; do
  name="$(basename "$corpus")"
  work="$(mktemp -d)"
  # New inputs go to the scratch corpus first in the list; the repository's is only read.
  if "$fuzz_build/tests/fuzz/$name" -runs="$fuzz_runs" -seed=1 -timeout=20 -rss_limit_mb=2048 \
      -close_fd_mask=3 -artifact_prefix="$work/" "$work" "$corpus" >"$work/log" 2>&1; then
    echo "fuzz: $name passed $fuzz_runs runs"
  else
    echo "fuzz: $name FAILED"
    tail -n 60 "$work/log"
    for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      [ -e "$artifact" ] || continue
      cp "$artifact" "$corpus"
      echo "fuzz: input kept as $corpus$(basename "$artifact")"
    done
    status=1
  fi
  rm -rf "$work"
done
exit $status
