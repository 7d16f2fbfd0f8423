#!/usr/bin/env bash
# Builds the utility and starts it (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vek-config
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a ./build/vek-config "$@"
fi
exec ./build/vek-config "$@"
