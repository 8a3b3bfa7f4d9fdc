#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DPELORA_TESTS=OFF -DPELORA_BENCH=ON >/dev/null
targets=$(cmake --build build/bench --target help | sed -n 's/^\.\.\. \(bench_[A-Za-z0-9_]*\).*/\1/p')
[ -n "$targets" ] || { echo "no benchmarks"; exit 0; }
cmake --build build/bench -j "$(nproc)" --target $targets
for b in build/bench/bench/*/bench_*; do
  [ -x "$b" ] || continue
  xvfb-run -a -s "-screen 0 1280x1024x24" "$b" "$@"
done
