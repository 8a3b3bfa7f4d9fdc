#!/usr/bin/env bash
# Runs one test program on a private virtual X display. Under a window-manager-less X server each
# new window takes the keyboard focus, so test programs that run side by side must not share one.
# Without Xvfb the program runs on whatever display the caller has.
set -u
# Tests that need a display fail without one under this command instead of skipping
# (tests/support/Display.h).
export PELORA_REQUIRE_DISPLAY=1
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/displayfd" 2>"$tmp/xvfb.log" &
xvfb=$!
num=""
# Two minutes, far beyond what a cold or busy machine takes to start it, yet a stuck Xvfb still
# ends the wait (the soak run has no ctest timeout around it). An Xvfb that exits first closes the
# pipe, and the read ends empty at once.
read -r -t 120 num <"$tmp/displayfd" || true
if [ -z "$num" ]; then
  echo "display-run: Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
DISPLAY=":$num" "$@"
rc=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
