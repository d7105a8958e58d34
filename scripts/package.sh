#!/usr/bin/env bash
# Builds the Debian package of the console into build-package/: installs what
# the build needs, builds it optimised and runs CPack's DEB generator, whose
# dependencies dpkg-shlibdeps finds, with the symbols in tellaro-dbgsym's
# .ddeb beside it. The maintainer is a build setting:
#   TELLARO_PACKAGE_MAINTAINER='Name <address>' bash scripts/package.sh
# Install the package with (as root, without sudo)
#   sudo apt install ./build-package/tellaro_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TELLARO_PACKAGE_BUILD:-$root/build-package}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTELLARO_SANITIZE=OFF -DTELLARO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  ${TELLARO_PACKAGE_MAINTAINER:+"-DTELLARO_PACKAGE_MAINTAINER=$TELLARO_PACKAGE_MAINTAINER"}
cmake --build "$build" --parallel "$(nproc)"
(cd "$build" && cpack -G DEB -B "$build")
ls "$build"/tellaro_*.deb
