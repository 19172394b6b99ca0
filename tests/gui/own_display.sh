#!/usr/bin/env bash
# Runs a GUI test on an X server of its own with the instrument's screen (640 x 480, no window
# manager), so that GUI tests run in parallel without sharing a keyboard focus. The server
# picks a free display number itself (-displayfd), which two tests starting at once cannot
# both take. Listing the tests needs no display. QV_XVFB_ARGS adds arguments to the server's
# command line (e.g. "-extension GLX" for a display without OpenGL).
set -euo pipefail
for arg in "$@"; do
  case "$arg" in
    --gtest_list_tests*) exec "$@" ;;
  esac
done

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/display"
extra=()
if [ -n "${QV_XVFB_ARGS:-}" ]; then
  read -r -a extra <<<"$QV_XVFB_ARGS"
fi
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset "${extra[@]}" 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
if ! read -r -t 20 display <"$work/display" || [ -z "$display" ]; then
  echo "own_display: the X server did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
status=0
"$@" || status=$?
exit "$status"
