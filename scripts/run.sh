#!/usr/bin/env bash
# Builds the utility and its demo (the utility against a simulated VEK) and starts the
# demo. Without a display it runs under Xvfb, walks through the screens by itself and
# prints the screenshots' paths (build/demo-screens); with one, it opens the window for you
# to try (pass -m for the accelerometer test). Installs only what building and running
# need: the tests' tools come with scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bash scripts/install-deps.sh run
# The tests are not built here, so their libraries need not be installed; a build folder
# that scripts/test.sh configured keeps its tests.
tests=()
if [ ! -f build/CMakeCache.txt ]; then tests=(-DVEK_BUILD_TESTS=OFF); fi
configure_and_build build ${tests[@]+"${tests[@]}"} -- vek-demo vek-config
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  screens="$PWD/build/demo-screens"
  rm -rf "$screens"
  on_virtual_display ./build/vek-demo --tour "$screens" -m
  exit
fi
exec ./build/vek-demo "$@"
