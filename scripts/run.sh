#!/usr/bin/env bash
# Installs what is missing, builds the game in Release and starts it in run/, a writable copy of
# the bundled data (the game reads and writes its files relative to the working directory).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPELORA_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ ! -x build/release/game/pelora3d ]; then
  echo "Everything is built; the game program itself does not exist yet."
  exit 0
fi
mkdir -p run
cp -rn data/. run/ 2>/dev/null || true
cd run
exec ../build/release/game/pelora3d
