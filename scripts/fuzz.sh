#!/usr/bin/env bash
# Long fuzzing: builds every fuzz target with clang and libFuzzer (as scripts/test.sh does) and runs
# each one for the given number of seconds (default 600) on its committed seeds (the test command
# also checks that each target's reader accepts at least one of them).
#
#   ./scripts/fuzz.sh [seconds] [target...]
#
# PELORA_FUZZ_JOBS targets run side by side (default 2), PELORA_BUILD_JOBS compile jobs (default
# all cores). Inputs a run finds go to build/fuzz-work/<target>/ and are reused by the next run;
# the committed corpus_* folders are only read. A crash, leak or timeout input is kept as
# build/fuzz-findings/<target>-crash-<sha1> (or -leak-, -timeout-, -oom-), so the name says which
# target found it; once fixed, copy it into that target's corpus folder as a regression seed.
# Exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-600}
shift || true
jobs=${PELORA_FUZZ_JOBS:-2}
build_jobs=${PELORA_BUILD_JOBS:-$(nproc)}

scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DPELORA_TESTS=OFF \
  -DPELORA_FUZZ=ON -DPELORA_SANITIZE=ON >/dev/null
all=$(cmake --build build/fuzz --target help | sed -n 's/^\.\.\. \(fuzz_[A-Za-z0-9_]*\).*/\1/p')
targets=${*:-$all}
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
cmake --build build/fuzz -j "$build_jobs" $(printf -- '--target %s ' $targets)

. scripts/sanitizer-env.sh
findings=build/fuzz-findings
mkdir -p "$findings" build/fuzz-logs

# One target: its binary lives in build/fuzz/fuzz/<area>/, the folders of its seeds are listed in
# <binary>.seeds (see fuzz/CMakeLists.txt).
run_one() {
  local name=$1 binary work log
  binary=$(ls build/fuzz/fuzz/*/"$name" 2>/dev/null | head -n 1)
  [ -x "$binary" ] || { echo "$name: not built"; return 1; }
  work=build/fuzz-work/$name
  log=build/fuzz-logs/$name.log
  mkdir -p "$work"
  local seeds=() d
  [ -f "$binary.seeds" ] && while IFS= read -r d; do [ -d "$d" ] && seeds+=("$d"); done <"$binary.seeds"
  local start=$SECONDS status=0
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
    -artifact_prefix="$findings/$name-" -print_final_stats=1 "$work" "${seeds[@]}" >"$log" 2>&1 ||
    status=$?
  local ran=$((SECONDS - start)) execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "$name: ${ran} s, ${execs:-?} runs, nothing found"
  else
    echo "$name: ${ran} s, FOUND something (exit $status), see $log and $findings/$name-*"
  fi
  return "$status"
}

failed=0
running=0
for t in $targets; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] && echo "No fuzz findings." || echo "Fuzz findings in $findings/."
exit "$failed"
