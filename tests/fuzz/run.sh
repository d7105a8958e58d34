#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, then runs each for a
# capped time from its seeds. Fails on a crash, leak, sanitizer report or
# time-out of any target; the input that caused it is kept in <build>/artifacts.
# Usage: run.sh [build folder]   (default: build-test/fuzz)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-test/fuzz}"
# Twelve seconds of one core for each target.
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

# One target on its corpus for its capped time; its log holds what it saw.
run_target() {
  local target="$1" max_len="$2"
  local corpus="$build/corpus/$target" # grows between runs; the seeds stay as committed
  local rc=0
  mkdir -p "$corpus"
  "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$corpus" "$here/seeds/$target" >"$build/$target.log" 2>&1 || rc=$?
  echo "$rc" >"$build/$target.rc"
}

# Each target runs on one core for the whole of its time, as many at once as
# there are cores, so the stage takes a few times the cap rather than the sum.
jobs="$(nproc)"
for entry in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$build/${entry%%:*}.rc"
  run_target "${entry%%:*}" "${entry##*:}" &
done
wait

failed=""
for entry in "${targets[@]}"; do
  target="${entry%%:*}"
  log="$build/$target.log"
  if [ "$(cat "$build/$target.rc" 2>/dev/null)" != 0 ]; then
    tail -n 60 "$log"
    echo "fuzz: $target FAILED (log: $log)" >&2
    failed="$failed $target"
    continue
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "fuzz: $target ${runs:-?} executions in ${seconds} s, no crash"
done
[ -z "$failed" ] || { echo "fuzz: failed:$failed" >&2; exit 1; }
