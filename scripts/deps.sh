#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config lld
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libxcb-screensaver0-dev libxcb-dpms0-dev libsystemd-dev qt6-translations-l10n
  qt6-base-private-dev libwayland-dev wayland-protocols qt6-wayland
  libxlsxwriter-dev
  qt6-image-formats-plugins
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  libgtest-dev libgmock-dev
  libespeak-ng-dev libpulse-dev libasound2-dev pulseaudio pulseaudio-utils
  xvfb xauth xfonts-base xdotool x11-utils imagemagick openbox
  sway wtype grim
  fonts-dejavu-core python3 unzip
  dpkg-dev file desktop-file-utils prometheus
  lintian devscripts
  systemd procps
)
[ $# -gt 0 ] && PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo: these packages are missing: ${missing[*]}" >&2; exit 1; }
  SUDO=(sudo -E)
fi
# The server package asks for a SYSDBA password; we never use the system's server, so take its default.
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
