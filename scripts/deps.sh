#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need, when any is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-image-formats-plugins libqt6svg6
    libgl-dev libvulkan-dev libxkbcommon-dev
    fonts-liberation
    libbenchmark-dev
    libzint-dev
    libpng-dev
    libqt6sql6-sqlite libqt6sql6-psql postgresql
    qt6-httpserver-dev qt6-websockets-dev
    chromium
    iproute2
    clang libclang-rt-14-dev clang-format
    xvfb xauth x11-apps imagemagick xdotool zbar-tools libzxing-dev
    openbox xclip
    file lintian desktop-file-utils appstream librsvg2-bin debootstrap
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
