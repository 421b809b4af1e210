#!/usr/bin/env bash
# Builds the Windows installer: the Windows programs (scripts/build-windows.sh, into build-windows/
# or $FABRANO_WINDOWS_BUILD_DIR), then packaging/windows/fabrano-backup.nsi with NSIS's makensis.
# Prints the installer's path, <build>/fabrano-backup-<version>-setup.exe. Tried under Wine by
# scripts/try-package-windows.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_WINDOWS_BUILD_DIR:-$root/build-windows}"
"$root/scripts/build-windows.sh" >/dev/null
"$root/scripts/install-packages.sh" nsis >/dev/null

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "package-windows: no project version in $build/CMakeCache.txt" >&2; exit 1; }
for program in fabrano-backup.exe fabrano-backup-tray.exe DZIP32.DLL; do
  [ -f "$build/bin/$program" ] || { echo "package-windows: the build made no $build/bin/$program" >&2; exit 1; }
done

setup="$build/fabrano-backup-$version-setup.exe"
rm -f "$setup"
# Warnings count as errors: a misspelt name in the script would otherwise only warn.
if ! makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DBINDIR="$build/bin" -DOUTFILE="$setup" \
     "$root/packaging/windows/fabrano-backup.nsi" >"$build/makensis.log" 2>&1; then
  cat "$build/makensis.log" >&2
  exit 1
fi
echo "$setup"
