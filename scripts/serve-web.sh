#!/usr/bin/env bash
# Serves the browser edition (made by scripts/build-web.sh) on 127.0.0.1 and prints the
# address to open in Chrome, Edge or Opera:
#   bash scripts/serve-web.sh [FOLDER] [PORT]      (build-web/site and 8470 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
site=${1:-build-web/site}
if [ ! -f "$site/vek.wasm" ]; then
  echo "No browser edition in $site: build it first with bash scripts/build-web.sh" >&2
  exit 1
fi
exec node scripts/serve-web.mjs "$site" "${2:-8470}"
