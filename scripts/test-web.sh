#!/usr/bin/env bash
# The browser edition's tests: its build (scripts/build-web.sh), the shared C++'s unit tests
# compiled to WebAssembly and run under node, and the browser cases in a real Chromium
# (tests/web/browser_test.mjs) against the simulated VEK, inside a private mount and network
# namespace where the VEK's pseudo-terminal is a USB serial port to Chromium. The desktop's
# build (BUILD, build by default) gives the tools the cases run: the simulated VEK, the
# desktop's own session for its wire, and udev's events.
#   bash scripts/test-web.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bash scripts/install-deps.sh test
build=${1:-build}

bash scripts/build-web.sh build-web/site
configure_and_build "$build" -DVEK_BUILD_TESTS=ON -- vek_simulated_vek vek_desktop_session vek_send_uevent
echo "== the shared C++'s unit tests as WebAssembly, under node"
ctest --test-dir build-web --output-on-failure -L wasm

# playwright-core alone, which downloads no browser: the cases run Debian's Chromium.
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
if [ "$(id -u)" -ne 0 ]; then
  echo "Skipped: the browser cases make USB serial ports of pseudo-terminals in a namespace of their own, which needs root"
  exit 0
fi
echo "== the browser cases in Chromium"
VEK_WEB_SITE=$PWD/build-web/site VEK_TEST_TOOLS=$PWD/$build/tests \
  unshare --mount --propagation private --net bash -c 'ip link set lo up && exec node --test --test-reporter=spec tests/web/browser_test.mjs'
