#!/usr/bin/env bash
# The whole test run on a fresh machine: dependencies, build, every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${FABRANO_BUILD_DIR:-$root/build}"
# Desktop tests draw on Qt's offscreen platform: no display needed.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j 2 --timeout 300
# The same sources built for Windows, their tests under Wine.
"$root/scripts/test-windows.sh"
# The Windows installer and the installed tray program, under Wine.
"$root/scripts/try-package-windows.sh"
