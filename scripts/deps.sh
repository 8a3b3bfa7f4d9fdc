#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need; does nothing when all are there.
set -euo pipefail
pkgs=(cmake g++ clang libclang-rt-14-dev pkg-config make
      libgtest-dev libgmock-dev libbenchmark-dev
      zlib1g-dev libpng-dev libjpeg-dev
      libsdl2-dev libgl-dev libgl1-mesa-dri libglx-mesa0
      libgtk-3-dev libsndfile1-dev libxmp-dev libbullet-dev
      libfreetype-dev fonts-dejavu-core
      xvfb xauth x11-utils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
