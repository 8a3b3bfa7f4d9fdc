#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DPELORA_TESTS=OFF -DPELORA_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
for b in build/bench/bench/*/bench_*; do
  [ -x "$b" ] || continue
  xvfb-run -a -s "-screen 0 1280x1024x24" "$b" "$@"
done
