#!/usr/bin/env bash
# Builds the console optimised, starts the bus simulator with the default bus
# (coin hopper, coin acceptor, bill validator, Orvex hopper, Orvex payout and
# CC4 note recycler) and starts the console on it. The simulator stops when
# the console closes. Arguments go to the console (e.g. --run).
#
# Without a display:  QT_QPA_PLATFORM=offscreen bash scripts/demo.sh
#                     (runs unseen; close it with Ctrl+C)
#                or:  xvfb-run -a bash scripts/demo.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TELLARO_DEMO_BUILD:-$root/build-demo}"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "demo: no display. Run it as  QT_QPA_PLATFORM=offscreen bash scripts/demo.sh" >&2
  echo "      (the console runs unseen) or  xvfb-run -a bash scripts/demo.sh" >&2
  exit 1
fi

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTELLARO_SANITIZE=OFF -DTELLARO_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)" --target tellaro ccbus-sim

work="$(mktemp -d)"
portTable="$work/serialcomm"
sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid"
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

# A coin or a bill arrives every few seconds.
"$build/bin/ccbus-sim" --bus "$root/sim/buses/default.bus" --serialcomm "$portTable" --pace \
  --events 5 &
sim_pid=$!

# The simulator writes the port table once its pseudo-terminal is open.
for _ in $(seq 100); do
  [ -s "$portTable" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "demo: the simulator did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$portTable" ] || { echo "demo: no port table from the simulator" >&2; exit 1; }

export TELLARO_SERIALCOMM="$portTable"
echo "demo: the console runs on the simulated bus; press Run to poll it."
"$build/bin/tellaro" --start "$@"
