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
# Each first runs once over exactly its committed seeds (the folders listed in <binary>.seeds) and
# writes how many of them its reader accepted (fuzz/support/Accepted.h): a target whose reader
# refuses every seed fuzzes nothing behind that refusal, however long it runs. Then the bounded run.
fuzz_out=$(mktemp -d)
mkdir -p build/fuzz/findings
for f in build/fuzz/fuzz/*/fuzz_*; do
  [ -x "$f" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  name=$(basename "$f")
  (
    seeds=()
    [ -f "$f.seeds" ] && while IFS= read -r d; do [ -d "$d" ] && seeds+=("$d"); done <"$f.seeds"
    files=()
    [ "${#seeds[@]}" -eq 0 ] || while IFS= read -r s; do files+=("$s"); done < <(find "${seeds[@]}" -type f | sort)
    echo "${#files[@]}" >"$fuzz_out/$name.seedcount"
    rc=0
    if [ "${#files[@]}" -gt 0 ]; then
      PELORA_FUZZ_ACCEPTED="$fuzz_out/$name.accepted" "$f" -rss_limit_mb=2048 \
        -artifact_prefix="$root/build/fuzz/findings/$name-" "${files[@]}" >"$fuzz_out/$name.log" 2>&1 || rc=$?
    fi
    if [ "$rc" = 0 ]; then
      # New inputs go to a scratch folder; the committed seeds are only read.
      scratch=$(mktemp -d)
      "$f" -max_total_time="${PELORA_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -artifact_prefix="$root/build/fuzz/findings/$name-" \
        "$scratch" "${seeds[@]}" >>"$fuzz_out/$name.log" 2>&1 || rc=$?
      rm -rf "$scratch"
    fi
    echo "$rc" >"$fuzz_out/$name.rc"
  ) &
done
wait
fuzz_failed=0
for rcfile in "$fuzz_out"/*.rc; do
  [ -e "$rcfile" ] || continue
  name=$(basename "$rcfile" .rc)
  seedcount=$(cat "$fuzz_out/$name.seedcount")
  accepted=$(cat "$fuzz_out/$name.accepted" 2>/dev/null || echo 0)
  echo "fuzzing $name: its reader accepted $accepted of $seedcount seeds"
  tail -n 3 "$fuzz_out/$name.log"
  if [ "$(cat "$rcfile")" != 0 ]; then
    echo "fuzz target $name failed (its input is kept in build/fuzz/findings/):"
    tail -n 60 "$fuzz_out/$name.log"
    fuzz_failed=1
  elif [ "$seedcount" = 0 ]; then
    echo "fuzz target $name has no committed seeds (its <binary>.seeds names no folder with files)"
    fuzz_failed=1
  elif [ "$accepted" = 0 ]; then
    echo "fuzz target $name: its reader refused every one of its $seedcount committed seeds, so the" \
      "target never reaches the code it fuzzes; fix the harness or the seeds"
    fuzz_failed=1
  fi
done
rm -rf "$fuzz_out"
[ "$fuzz_failed" = 0 ]
echo "All tests passed."
