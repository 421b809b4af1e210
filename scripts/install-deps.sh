#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on Debian 12, and the packages named
# as arguments (what a single script needs besides, such as the fuzz build's clang).
set -euo pipefail
packages=(
  build-essential cmake pkg-config googletest libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev qt6-translations-l10n libxcb1-dev
  firebird3.0-utils firebird3.0-server-core
  libzip-dev libmspack-dev gcab zip unzip cabextract pigz nlohmann-json3-dev locales python3
  g++-multilib
  xvfb xauth openbox trayer imagemagick x11-utils x11-xserver-utils xdotool time bc procps
  "$@"
)
"$(dirname "$0")/install-packages.sh" "${packages[@]}"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
# The desktop tests run the tray application under the Brazilian locale its users have.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  $sudo_cmd sed -i 's/^# *\(pt_BR\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pt_BR\.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen >/dev/null
fi
