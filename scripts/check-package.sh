#!/usr/bin/env bash
# Builds the Debian package from an optimised build folder (configured for the
# prefix /usr) and checks it: lintian finds no error but the placeholder
# maintainer's address; the package installed into a private dpkg root keeps
# a site's edit of its conffile tellaro.conf over a reinstall (without root,
# where dpkg cannot run the package's postinst, the unpacked package is
# checked instead); `cmake --install` lays out the same files; and the
# unpacked program answers --version and --help and, started on the simulated
# bus (the simulator of the same build), finds the bus through its own
# libraries.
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
conf=etc/tellaro/tellaro.conf

(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$(ls "$work"/deb/tellaro_*.deb)"
echo "check-package: built $(basename "$deb")"
dpkg-deb --info "$deb" >"$work/info"
grep -q '^ Package: tellaro$' "$work/info" || fail "no package name"
grep -q '^ Section: electronics$' "$work/info" || fail "no section"
grep -q '^ Maintainer: ' "$work/info" || fail "no maintainer"
grep -q '^ Depends: .*libqt6widgets6' "$work/info" || fail "no dependencies found by dpkg-shlibdeps"
version="$(grep -o '^ Version: [^ ]*' "$work/info" | cut -d' ' -f3)"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = "/$conf" ] || fail "tellaro.conf is not the conffile"

# lintian: any error fails the check but the placeholder maintainer's address,
# a build setting (TELLARO_PACKAGE_MAINTAINER).
lintian --fail-on none "$deb" | tee "$work/lintian"
if grep '^E: ' "$work/lintian" | grep -vqE '^E: tellaro: bogus-mail-host(-in-debian-changelog)? '; then
  fail "lintian reports errors"
fi

dest="$work/root"
dpkg-deb -x "$deb" "$dest"
folder="$(dirname "$(find "$dest/usr/lib" -name tellaro -type f)")"
for f in tellaro libbraxel.so libfennick.so libzindel.so cctalkCommands.cfg \
  cc1Commands.cfg cc2Command.cfg cc4Command.cfg; do
  [ -f "$folder/$f" ] || fail "$f is not in the program's folder $folder"
done
[ ! -e "$folder/tellaro.conf" ] || fail "tellaro.conf is still in the program's folder"
[ "$(stat -c %a "$dest/$conf")" = 640 ] || fail "/$conf is readable by every user"
zcat "$dest/usr/share/doc/tellaro/changelog.Debian.gz" | head -1 | grep -qF "tellaro ($version)" ||
  fail "the changelog's first entry is not $version"
for f in copyright changelog.Debian.gz; do
  [ -f "$dest/usr/share/doc/tellaro/$f" ] || fail "no $f"
done
program="$dest/usr/bin/tellaro"
[ -L "$program" ] || fail "no link to the program in usr/bin"
desktop-file-validate "$dest/usr/share/applications/tellaro.desktop"
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$dest/usr/share/icons/hicolor/${size}x${size}/apps/tellaro.png" ] || fail "no ${size}px icon"
done

"$program" --version | grep -qx "Tellaro ${version%-*}" || fail "--version does not say ${version%-*}"
"$program" --help >"$work/help"
for word in --start --run --help --version TELLARO_SERIALCOMM TELLARO_LINK_TRACE XDG_CONFIG_HOME \
  "$folder" "$dest/$conf"; do
  grep -qF -- "$word" "$work/help" || fail "--help does not name $word"
done
# The man page names every option and variable that --help lists.
zcat "$dest/usr/share/man/man1/tellaro.1.gz" | sed 's/\\-/-/g; s/\\f[BIRP]//g' >"$work/man"
for word in $(grep -oE -- '(^|\s)--?[a-z-]+|^  [A-Z_]+=' "$work/help" | tr -d ' =' | sort -u); do
  grep -qwF -- "$word" "$work/man" || fail "the man page does not name $word"
done

# A site's edit of tellaro.conf is kept over a reinstall: dpkg with a
# database and root of its own, so the machine's own installation is never
# touched. The package's postinst gives the file the group dialout, which
# needs root; without it the unpacked package's file mode above is the check.
if [ "$(id -u)" -eq 0 ]; then
  inst="$work/dpkg"
  mkdir -p "$inst/var/lib/dpkg/info" "$inst/var/lib/dpkg/updates"
  touch "$inst/var/lib/dpkg/status"
  install_deb() {
    dpkg --root="$inst" --log=/dev/null --force-script-chrootless --force-depends \
      -i "$deb" </dev/null >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
  }
  install_deb
  [ "$(stat -c '%a %G' "$inst/$conf")" = "640 dialout" ] || fail "/$conf is not 0640 root:dialout"
  sed -i 's/^DesKey=.*/DesKey=FEDCBA9876543210/' "$inst/$conf"
  install_deb
  grep -qx 'DesKey=FEDCBA9876543210' "$inst/$conf" || fail "a reinstall lost the edit of /$conf"
  dpkg --root="$inst" --verify tellaro | grep -qE '^\?\?5\S* c /etc/tellaro/tellaro.conf$' ||
    fail "dpkg does not know /$conf as an edited conffile"
  echo "check-package: an edit of /$conf was kept over a reinstall"
else
  echo "check-package: not root: the reinstall of the conffile is not tried"
fi

# cmake --install lays out the package's files.
DESTDIR="$work/installed" cmake --install "$build" >/dev/null
(cd "$dest" && find . ! -type d | sort) >"$work/files.deb"
(cd "$work/installed" && find . ! -type d | sort) >"$work/files.install"
diff "$work/files.deb" "$work/files.install" || fail "cmake --install lays out other files"
[ "$(stat -c %a "$work/installed/$conf")" = 640 ] || fail "cmake --install leaves /$conf readable by all"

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
