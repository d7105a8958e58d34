#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, then runs each for a
# capped time from its seeds. Fails on the first crash, leak, sanitizer
# report or time-out; the input that caused it is kept in <build>/artifacts.
# Usage: run.sh [build folder]   (default: build-test/fuzz)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-test/fuzz}"
# Eleven targets at 12 s: the stage takes about as long as six did at 20 s.
seconds=12

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# Each target with the longest input it is given: a reply or status list, or
# a file of a few kilobytes.
targets=(orvex_status_single_fuzz:512 orvex_status_multi_fuzz:512 bill_events_fuzz:512
         credit_events_fuzz:512 hopper_status_fuzz:512 cc4_status_fuzz:512
         reply_reading_fuzz:600 bus_file_fuzz:4096 port_table_fuzz:2048 settings_fuzz:4096
         sealed_values_fuzz:1024)
mkdir -p "$build/artifacts"
for entry in "${targets[@]}"; do
  target="${entry%%:*}"
  max_len="${entry##*:}"
  corpus="$build/corpus/$target" # grows between runs; the seeds stay as committed
  log="$build/$target.log"
  mkdir -p "$corpus"
  if ! "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
       "$corpus" "$here/seeds/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $target FAILED (log: $log)" >&2
    exit 1
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "fuzz: $target ${runs:-?} executions in ${seconds} s, no crash"
done
