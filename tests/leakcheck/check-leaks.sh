#!/usr/bin/env bash
# Self-test of the leak check: the probe that opens the real window and device must exit clean under
# the test command's sanitizer settings, and the same probe with one lost block of our own must be
# reported. Usage: check-leaks.sh <probe> <source dir>
set -u
probe=$1
root=$2
. "$root/scripts/sanitizer-env.sh"
run="$root/scripts/display-run.sh"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$run" "$probe" >"$out" 2>&1
rc=$?
if [ $rc -ne 0 ] || grep -q "LeakSanitizer" "$out"; then
  echo "FAIL: the clean probe (window, device, one frame) did not exit clean (exit $rc):"
  cat "$out"
  exit 1
fi
echo "clean probe: exit 0, no leak report"

"$run" "$probe" leak >"$out" 2>&1
rc=$?
if [ $rc -eq 0 ] || ! grep -q "LeakSanitizer: detected memory leaks" "$out" ||
   ! grep -q "PeloraLeakProbeLosesABlock" "$out"; then
  echo "FAIL: a block lost by our own code was not reported (exit $rc):"
  cat "$out"
  exit 1
fi
echo "leaking probe: reported, exit $rc"
