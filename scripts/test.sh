#!/usr/bin/env bash
# Sets everything up and runs all tests: installs the packages, configures a Debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer, builds on all cores and runs ctest.
# Tests labelled gui run under a virtual X server of the instrument's screen size (640 x 480).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/setup.sh

build="${QV_TEST_BUILD_DIR:-$root/build/test}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd "$build"
status=0
ctest --output-on-failure -j "$jobs" -LE gui || status=$?
if ctest -N -L gui | grep -q 'Test *#'; then
  xvfb-run -a -s "-screen 0 640x480x24" ctest --output-on-failure -j "$jobs" -L gui || status=$?
fi
exit $status
