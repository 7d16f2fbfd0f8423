#!/usr/bin/env bash
# The browser edition tried without a VEK: builds it (scripts/build-web.sh), then opens it in
# Debian's Chromium against the simulated VEK, which a private mount and network namespace
# shows Chromium as a USB serial port 10C4:EA60 (that needs root), waits for the settings,
# saves them, and prints the paths of a screenshot of each (build-web/screens). With a real
# VEK, serve the edition (scripts/serve-web.sh) and open it in your browser instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bash scripts/install-deps.sh test
if [ "$(id -u)" -ne 0 ]; then
  echo "The simulated VEK becomes a USB serial port only in a namespace of its own, which needs root:" >&2
  echo "  sudo bash scripts/try-web.sh" >&2
  exit 1
fi
bash scripts/build-web.sh build-web/site
configure_and_build build -DVEK_BUILD_TESTS=ON -- vek_simulated_vek
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
mkdir -p build-web/screens
VEK_WEB_SITE=$PWD/build-web/site VEK_TEST_TOOLS=$PWD/build/tests VEK_TOUR_SCREENS=$PWD/build-web/screens \
  unshare --mount --propagation private --net bash -c 'ip link set lo up && exec node tests/web/tour.mjs'
