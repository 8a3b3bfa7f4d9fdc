#!/usr/bin/env bash
# The soak: builds the soak test in Release and runs it under a virtual X display. The whole
# game's session (main menu, level, rings, landing, highscore with a typed name, back to the menu)
# is flown 30 times in one process; it fails when the resident memory after the last flight is
# more than a few percent above the fifth's, when the engine's managers hold more after a flight
# than after the one before, or when the log warns of anything still referred at the release.
#
# The memory is measured in a plain Release build: in a sanitizer build the resident size is
# mostly AddressSanitizer's quarantine and shadow memory and says nothing about the game.
# With --sanitize a second run follows in a sanitizer build (AddressSanitizer, UndefinedBehavior-
# Sanitizer, LeakSanitizer at exit), with fewer flights (PELORA_SOAK_SANITIZE_FLIGHTS, default 3):
# a leak shows at exit whatever the count, and a use after release in the second load already.
#
# PELORA_SOAK_FLIGHTS sets the number of flights of the Release run (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
sanitize=0
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: scripts/soak.sh [--sanitize]" >&2; exit 2 ;;
  esac
done
scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build/soak -DCMAKE_BUILD_TYPE=Release -DPELORA_SOAK=ON -DPELORA_BENCH=OFF >/dev/null
cmake --build build/soak -j "$jobs" --target soak_tests
start=$(date +%s)
scripts/display-run.sh build/soak/tests/soak/soak_tests
echo "soak (Release): $(( $(date +%s) - start )) s"

if [ "$sanitize" = 1 ]; then
  cmake -S . -B build/soak-sanitize -DCMAKE_BUILD_TYPE=Debug -DPELORA_SANITIZE=ON -DPELORA_SOAK=ON \
    -DPELORA_BENCH=OFF >/dev/null
  cmake --build build/soak-sanitize -j "$jobs" --target soak_tests
  . scripts/sanitizer-env.sh
  start=$(date +%s)
  PELORA_SOAK_FLIGHTS=${PELORA_SOAK_SANITIZE_FLIGHTS:-3} scripts/display-run.sh build/soak-sanitize/tests/soak/soak_tests
  echo "soak (sanitizers): $(( $(date +%s) - start )) s"
fi
echo "Soak passed."
