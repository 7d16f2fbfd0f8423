#!/usr/bin/env bash
# Builds the utility and its demo (the utility against a simulated VEK) and starts the
# demo. Without a display it runs under Xvfb, walks through the screens by itself and
# prints the screenshots' paths (build/demo-screens); with one, it opens the window for you
# to try (pass -m for the accelerometer test).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vek-demo vek-config
if [ -z "${DISPLAY:-}" ]; then
  screens="$PWD/build/demo-screens"
  rm -rf "$screens"
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ./build/vek-demo --tour "$screens" -m
fi
exec ./build/vek-demo "$@"
