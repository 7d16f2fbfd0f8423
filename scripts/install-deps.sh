#!/usr/bin/env bash
# Installs what the utility needs on Debian 12, in two groups:
#   scripts/install-deps.sh run    building and running the program and its demo
#   scripts/install-deps.sh web    that, and what the browser edition's build needs
#   scripts/install-deps.sh        (or "test") all that, and what the tests, the
#                                  benchmark, the package test, the fuzz targets and the
#                                  browser edition's tests need as well
# Idempotent: the package lists are refreshed only when a package is missing.
set -euo pipefail

group=${1:-test}

build_and_run=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libgl1-mesa-dri
  libserialport-dev nlohmann-json3-dev libssl-dev libjs-dygraphs
  # The translations: their template, and their catalogs checked as they compile.
  gettext
  # The demo's unattended tour runs on a virtual X display when there is no desktop.
  xvfb xauth fonts-dejavu-core
)
# The browser edition: Debian's emscripten compiles the shared C++ to WebAssembly.
web_build=(emscripten)
test_tools=(
  googletest libgtest-dev
  x11-utils xdotool imagemagick weston
  at-spi2-core libatspi2.0-dev dbus
  # The screen reader test: Orca speaking through speech-dispatcher and espeak-ng into a
  # PulseAudio null sink.
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng python3-speechd pulseaudio
  clang libclang-rt-14-dev valgrind util-linux
  desktop-file-utils appstream lintian man-db
  # The readings test runs the program in a German locale, which it generates.
  locales
  # The browser edition's tests: Debian's Chromium, driven by playwright-core from npm
  # (with the machine's Node.js and npm), in a network namespace of their own (iproute2).
  chromium iproute2
)

case "$group" in
  run) packages=("${build_and_run[@]}") ;;
  web) packages=("${build_and_run[@]}" "${web_build[@]}") ;;
  test) packages=("${build_and_run[@]}" "${web_build[@]}" "${test_tools[@]}") ;;
  *)
    echo "usage: $0 [run|web|test]" >&2
    exit 2
    ;;
esac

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
