#!/usr/bin/env bash
# Builds the Debian package from an optimised build folder and checks it as
# installed: unpacks it into a temporary root, runs the unpacked program's
# --version and --help, and starts the unpacked console on the simulated bus
# (the simulator of the same build), where it must find the bus through its
# own libraries.
#   usage: check-package.sh BUILD_FOLDER
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: check-package.sh BUILD_FOLDER}" && pwd)"
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d)"
console_pid=""
sim_pid=""
finish() {
  for pid in $console_pid $sim_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$(ls "$work"/deb/tellaro_*.deb)"
echo "check-package: built $(basename "$deb")"
dpkg-deb --info "$deb" >"$work/info"
grep -q '^ Package: tellaro$' "$work/info" || fail "no package name"
grep -q '^ Section: electronics$' "$work/info" || fail "no section"
grep -q '^ Maintainer: ' "$work/info" || fail "no maintainer"
grep -q '^ Depends: .*libqt6widgets6' "$work/info" || fail "no dependencies found by dpkg-shlibdeps"

dest="$work/root"
dpkg-deb -x "$deb" "$dest"
folder="$(dirname "$(find "$dest/usr/lib" -name tellaro -type f)")"
for f in tellaro libbraxel.so libfennick.so libzindel.so tellaro.conf cctalkCommands.cfg \
  cc1Commands.cfg cc2Command.cfg cc4Command.cfg; do
  [ -f "$folder/$f" ] || fail "$f is not in the program's folder $folder"
done
program="$dest/usr/bin/tellaro"
[ -L "$program" ] || fail "no link to the program in usr/bin"
desktop-file-validate "$dest/usr/share/applications/tellaro.desktop"
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$dest/usr/share/icons/hicolor/${size}x${size}/apps/tellaro.png" ] || fail "no ${size}px icon"
done

version="$(grep -o 'Version: [^ ]*' "$work/info" | cut -d' ' -f2)"
"$program" --version | grep -qx "Tellaro $version" || fail "--version does not say $version"
"$program" --help >"$work/help"
for word in --start --run --help --version TELLARO_SERIALCOMM TELLARO_LINK_TRACE XDG_CONFIG_HOME \
  "$folder"; do
  grep -qF -- "$word" "$work/help" || fail "--help does not name $word"
done

# The unpacked console on the simulated bus: the link trace shows the address
# poll answered through the unpacked link library, and the process has the
# link and DES libraries (those a start-up uses) loaded from its own folder.
export TELLARO_SERIALCOMM="$work/serialcomm"
export XDG_CONFIG_HOME="$work/config"
"$build/bin/ccbus-sim" --bus "$root/sim/buses/default.bus" --serialcomm "$TELLARO_SERIALCOMM" &
sim_pid=$!
for _ in $(seq 100); do [ -s "$TELLARO_SERIALCOMM" ] && break; sleep 0.1; done
[ -s "$TELLARO_SERIALCOMM" ] || fail "no port table from the simulator"
TELLARO_LINK_TRACE=1 "$program" --start 2>"$work/trace" &
console_pid=$!
found=""
for _ in $(seq 300); do
  kill -0 "$console_pid" 2>/dev/null || { cat "$work/trace" >&2; fail "the console ended"; }
  if grep -q 'link: address poll over after .* addresses [1-9]' "$work/trace" &&
    [ "$(grep -oE "$folder/lib(braxel|zindel)\.so" "/proc/$console_pid/maps" | sort -u | wc -l)" -eq 2 ]; then
    found=yes
    break
  fi
  sleep 0.1
done
[ -n "$found" ] || { tail -20 "$work/trace" >&2; fail "the unpacked console did not find the bus"; }
echo "check-package: the unpacked console found the bus: $(grep -m1 'address poll over' "$work/trace" | sed 's/.*link: //')"
