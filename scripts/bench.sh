#!/usr/bin/env bash
# Builds the benchmarks optimised, without sanitizers, and runs them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTELLARO_TESTS=OFF -DTELLARO_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
for b in "$build"/bin/bench_*; do
  "$b" "$@"
done
