#!/usr/bin/env bash
# The build of the translations, tested: a scratch project that compiles a folder of .po
# files the way the program's build does (po/catalogs.cmake) builds with the project's own
# .po files, and fails, naming the file, once one of them does not compile.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d /tmp/vek-translations.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/project/po"
cp po/*.po "$scratch/project/po/"
cat >"$scratch/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(translations NONE)
include($PWD/po/catalogs.cmake)
vek_compile_catalogs(PO_DIR \${CMAKE_SOURCE_DIR}/po OUT \${CMAKE_BINARY_DIR}/locale DOMAIN vek-config
                     LINGUAS_DIR \${CMAKE_BINARY_DIR}/languages CATALOGS catalogs LANGUAGES languages)
add_custom_target(catalogs ALL DEPENDS \${catalogs})
CMAKE

build() {
  rm -rf "$scratch/build"
  cmake -S "$scratch/project" -B "$scratch/build" >/dev/null &&
    cmake --build "$scratch/build" 2>&1
}

if ! output=$(build); then
  echo "FAIL: the project's own .po files do not build: $output" >&2
  exit 1
fi
echo "ok: the project's own .po files build"

# The build fails, naming the broken file.
expect_failure() {
  local what=$1 file=$2 output
  if output=$(build); then
    echo "FAIL: $what built" >&2
    exit 1
  fi
  grep -q "$file" <<<"$output" || { echo "FAIL: the failure does not name $file: $output" >&2; exit 1; }
  echo "ok: $what fails the build"
}

# A translation that breaks its format, and a line that is no .po syntax at all.
printf '\n#, c-format\nmsgid "%%d readings"\nmsgstr "%%s Messwerte"\n' >>"$scratch/project/po/de.po"
expect_failure "a translation that breaks its format" de.po
cp po/de.po "$scratch/project/po/de.po"
printf 'msgid "unfinished\n' >>"$scratch/project/po/fr.po"
expect_failure "a .po file that does not parse" fr.po
