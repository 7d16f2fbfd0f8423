#!/usr/bin/env bash
# Installs what building, running and testing the utility needs on Debian 12.
# Idempotent: the package lists are refreshed only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libgl1-mesa-dri
  libserialport-dev nlohmann-json3-dev libssl-dev libjs-dygraphs
  googletest libgtest-dev
  xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
  clang libclang-rt-14-dev valgrind util-linux
  desktop-file-utils appstream
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
