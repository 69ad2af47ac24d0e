#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev
  libgl-dev libglx-dev libopengl-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-liberation2
  xvfb xauth python3 libxkbcommon-dev
  desktop-file-utils appstream dpkg-dev file
  qt6-svg-dev lintian
  at-spi2-core python3-pyatspi dbus xdotool openbox procps
  libboost-dev libssl-dev libsqlite3-dev libpq-dev pkg-config libgtest-dev postgresql tidy
  clang libclang-rt-14-dev
  chromium chromium-driver python3-selenium wrk nginx curl e2fsprogs util-linux mount iproute2 openssl
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng libasound2
  qt6-base-private-dev x11-utils weston qt6-wayland
  linux-perf valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
