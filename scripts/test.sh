#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test under a virtual X display, then runs each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DPELORA_SANITIZE=ON -DPELORA_BENCH=OFF >/dev/null
cmake --build build/test -j "$jobs"

. scripts/sanitizer-env.sh
# Each test process starts its own virtual X display (scripts/display-run.sh).
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300

# Benchmarks must keep compiling; scripts/bench.sh runs them.
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DPELORA_TESTS=OFF -DPELORA_BENCH=ON >/dev/null
bench_targets=$(cmake --build build/bench --target help | sed -n 's/^\.\.\. \(bench_[A-Za-z0-9_]*\).*/\1/p')
[ -z "$bench_targets" ] || cmake --build build/bench -j "$jobs" --target $bench_targets

# Fuzz targets: clang with libFuzzer, a bounded run each.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DPELORA_TESTS=OFF \
  -DPELORA_FUZZ=ON -DPELORA_SANITIZE=ON >/dev/null
fuzz_targets=$(cmake --build build/fuzz --target help | sed -n 's/^\.\.\. \(fuzz_[A-Za-z0-9_]*\).*/\1/p')
[ -z "$fuzz_targets" ] || cmake --build build/fuzz -j "$jobs" --target $fuzz_targets
# The targets run side by side, one per core; each keeps its output and exit code for the report.
fuzz_out=$(mktemp -d)
mkdir -p build/fuzz/findings
for f in build/fuzz/fuzz/*/fuzz_*; do
  [ -x "$f" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  name=$(basename "$f")
  (
    area=$(basename "$(dirname "$f")")
    # New inputs go to a scratch folder; the committed seeds are only read.
    scratch=$(mktemp -d)
    seeds=(); for d in fuzz/"$area"/corpus_*; do [ -d "$d" ] && seeds+=("$d"); done
    rc=0
    "$f" -max_total_time="${PELORA_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -artifact_prefix="$root/build/fuzz/findings/$name-" \
      "$scratch" "${seeds[@]}" >"$fuzz_out/$name.log" 2>&1 || rc=$?
    echo "$rc" >"$fuzz_out/$name.rc"
    rm -rf "$scratch"
  ) &
done
wait
fuzz_failed=0
for rcfile in "$fuzz_out"/*.rc; do
  [ -e "$rcfile" ] || continue
  name=$(basename "$rcfile" .rc)
  echo "fuzzing $name"
  tail -n 3 "$fuzz_out/$name.log"
  if [ "$(cat "$rcfile")" != 0 ]; then
    echo "fuzz target $name failed (its input is kept in build/fuzz/findings/):"
    tail -n 60 "$fuzz_out/$name.log"
    fuzz_failed=1
  fi
done
rm -rf "$fuzz_out"
[ "$fuzz_failed" = 0 ]
echo "All tests passed."
