#!/usr/bin/env bash
# Installs everything the build, the program and the tests need (Debian 12, as root).
set -euo pipefail
packages=(
  g++ cmake ninja-build make python3
  zlib1g-dev zip
  libgtest-dev libgmock-dev
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
  libsdl2-dev libimgui-dev libstb-dev tcc
  clang libclang-rt-14-dev
  xvfb xauth libx11-dev libgl-dev libgl1-mesa-dri
  fonts-lato fonts-noto-core fonts-noto-cjk
  libfreetype-dev libharfbuzz-dev fonts-noto-color-emoji
  zenity
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
