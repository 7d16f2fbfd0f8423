#!/usr/bin/env bash
# Builds the utility and runs every test. First the README's first command, as a newcomer
# runs it (scripts/check-first-contact.sh); then the plain build and the whole suite, then
# the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, then the unit tests
# (which hold every threaded test) under ThreadSanitizer, and last the unit tests under
# valgrind's memcheck (scripts/memcheck.sh). Windows open on a private Xvfb display (and
# one test's on a headless Wayland compositor). The plain build is also packaged,
# installed and removed again (scripts/test-package.sh).
# VEK_TEST_QUICK=1 runs the plain build only (for a quick local round).
set -euo pipefail
cd "$(dirname "$0")/.."

# Before anything else is installed or built: the README's first command has to manage
# on its own.
if [ "${VEK_TEST_QUICK:-0}" != 1 ]; then
  bash scripts/check-first-contact.sh
else
  echo "VEK_TEST_QUICK=1: the README's first command is not tried"
fi
bash scripts/install-deps.sh test

jobs=$(nproc)
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}
run_ctest() {
  local dir=$1
  shift
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ctest --test-dir "$dir" --output-on-failure --timeout 300 "$@"
}

configure_and_build build
run_ctest build
bash scripts/test-package.sh build
# A build without the window still configures (and would build its unit tests).
cmake -S . -B build-nogtk -DVEK_WITH_GTK=OFF -DVEK_BUILD_TESTS=ON >/dev/null

if [ "${VEK_TEST_QUICK:-0}" != 1 ]; then
  configure_and_build build-asan -DVEK_SANITIZE=address
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_ctest build-asan

  configure_and_build build-tsan -DVEK_SANITIZE=thread
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    run_ctest build-tsan -L unit

  bash scripts/memcheck.sh

  bash scripts/fuzz.sh 20
fi
