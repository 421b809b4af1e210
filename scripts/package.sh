#!/usr/bin/env bash
# Builds the Debian package: the tool, its zip library, the menu and autostart entries, the systemd
# unit and its settings file, in a build of their own (prefix /usr, no tests) in build-package/ (or
# $FABRANO_PACKAGE_BUILD_DIR), packed by cpack -G DEB. Prints the package's path.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_PACKAGE_BUILD_DIR:-$root/build-package}"
# dpkg-shlibdeps computes the library dependencies; cpack finds the binaries with file.
"$root/scripts/install-deps.sh" dpkg-dev file
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DFABRANO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/fabrano-backup_*.deb
if ! (cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
ls "$build"/fabrano-backup_*.deb
