#!/usr/bin/env bash
# Installs what is missing, builds the game in Release and starts it in run/, a writable copy of
# the bundled data (the game reads and writes its files relative to the working directory).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPELORA_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

# Bring the generated data set into run/: new and changed files are copied, everything the game
# wrote there itself (setup, highscores, log) stays. The texture library is the game's cache of
# the images; when an image changed it is dropped, so the game fills it again from the new files.
mkdir -p run
stale_images=0
while IFS= read -r -d '' f; do
  rel=${f#build/release/dataset/}
  if [ ! -f "run/$rel" ] || ! cmp -s "$f" "run/$rel"; then
    mkdir -p "run/$(dirname "$rel")"
    cp "$f" "run/$rel"
    case "${rel,,}" in *.bmp | *.dds | *.tga | *.png | *.jpg | *.ppm) stale_images=1 ;; esac
  fi
done < <(find build/release/dataset -type f -print0)
if [ "$stale_images" -eq 1 ]; then
  rm -f run/data/textures.vfl
fi

if [ ! -x build/release/game/pelora3d ]; then
  echo "Everything is built; the game program itself does not exist yet."
  exit 0
fi
cd run
exec ../build/release/game/pelora3d
