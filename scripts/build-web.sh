#!/usr/bin/env bash
# Builds the browser edition: installs what it needs (scripts/install-deps.sh web: Debian's
# emscripten, and the desktop's toolchain and gettext for the catalogs), compiles the shared
# C++ and the browser's host to WebAssembly, and writes one folder of static files, the page
# shell, the module, its JavaScript and the translations' catalogs:
#   bash scripts/build-web.sh [FOLDER]     (build-web/site by default)
# Serve it with scripts/serve-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bash scripts/install-deps.sh web

site=$(realpath -m "${1:-build-web/site}")
# The catalogs come from the desktop's gettext: its catalogs and the tool that reads them,
# in a build of their own without the window or the tests.
configure_and_build build-web-tools -DVEK_WITH_GTK=OFF -DVEK_BUILD_TESTS=OFF -- vek-web-catalog vek_translations
build_web_module build-web "$site"
mkdir -p "$site/catalogs"
languages=()
for folder in build-web-tools/locale/*/; do
  language=$(basename "$folder")
  build-web-tools/src/web/catalogs/vek-web-catalog build-web-tools/locale "$language" >"$site/catalogs/$language.json"
  languages+=("\"$language\"")
done
(IFS=,; echo "[${languages[*]}]") >"$site/catalogs/languages.json"
echo "The browser edition is in $site"
ls -l "$site/vek.wasm" "$site/vek.js" "$site/web_platform.js"
