#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, then runs each for a
# capped time from its seeds. Fails on the first crash, leak, sanitizer
# report or time-out; the input that caused it is kept in <build>/artifacts.
# Usage: run.sh [build folder]   (default: build-test/fuzz)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-test/fuzz}"
seconds=20

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)"

targets=(orvex_status_single_fuzz orvex_status_multi_fuzz bill_events_fuzz
         credit_events_fuzz hopper_status_fuzz cc4_status_fuzz)
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target" # grows between runs; the seeds stay as committed
  log="$build/$target.log"
  mkdir -p "$corpus"
  if ! "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -max_len=512 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
       "$corpus" "$here/seeds/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $target FAILED (log: $log)" >&2
    exit 1
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "fuzz: $target ${runs:-?} executions in ${seconds} s, no crash"
done
