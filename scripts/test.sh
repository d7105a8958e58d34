#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TELLARO_TEST_BUILD:-$root/build-test}"

bash "$root/scripts/install-deps.sh"

# The format comes first: a file out of the tree's format stops the run here.
bash "$root/scripts/check-format.sh"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DTELLARO_SANITIZE=ON -DTELLARO_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"

# The demo and the benchmarks are built optimised, where the compiler warns of
# things the debug build does not see: that build must compile too.
release="${TELLARO_RELEASE_BUILD:-$root/build-release}"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTELLARO_SANITIZE=OFF -DTELLARO_TESTS=OFF -DTELLARO_BENCH=ON -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$release" --parallel "$(nproc)"
# The Debian package of that build, unpacked and started on the simulated bus.
bash "$root/scripts/check-package.sh" "$release"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# The fuzz targets run first, for a capped time each, so that CTest's summary
# is the last thing the run prints.
bash "$root/tests/fuzz/run.sh" "$build/fuzz"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
