#!/usr/bin/env bash
# Installs what is missing, builds the game in Release and starts it in run/, a writable copy of
# the bundled data (the game reads and writes its files relative to the working directory).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPELORA_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

# Bring the generated data set into run/: new and changed files are copied, everything the game
# wrote there itself (setup, highscores, log) stays. The set ships the texture library with the
# pictures, so a changed picture comes together with the library that holds it.
mkdir -p run
while IFS= read -r -d '' f; do
  rel=${f#build/release/dataset/}
  if [ ! -f "run/$rel" ] || ! cmp -s "$f" "run/$rel"; then
    mkdir -p "run/$(dirname "$rel")"
    cp "$f" "run/$rel"
  fi
done < <(find build/release/dataset -type f -print0)

if [ ! -x build/release/game/pelora3d ]; then
  echo "Everything is built; the game program itself does not exist yet."
  exit 0
fi
cd run
exec ../build/release/game/pelora3d
