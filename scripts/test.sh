#!/usr/bin/env bash
# Builds the utility and runs every test. First the README's first command, as a newcomer
# runs it (scripts/check-first-contact.sh); then the plain build and the whole suite, then
# the suite under AddressSanitizer + UndefinedBehaviorSanitizer (all but the benchmark's
# smoke run and the window tests other than the faults, which the plain build covers),
# then the unit tests (which hold every threaded test) and the demo's tour under
# ThreadSanitizer, and last the
# unit tests under valgrind's memcheck (scripts/memcheck.sh) with, beside them, each fuzz
# target for a short fixed time; and after the desktop's, the browser edition's
# (scripts/test-web.sh: its build, the shared C++'s unit tests as WebAssembly under node,
# and the browser cases in Debian's Chromium). Windows open on a private Xvfb display (and
# one test's on a headless Wayland compositor). The plain build is also packaged,
# installed and removed again (scripts/test-package.sh).
# VEK_TEST_QUICK=1 runs the plain build only (for a quick local round).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

# Each step says when it began: CI's time budget is watched from these lines.
started_at=$SECONDS
step() {
  echo "== $1 (at $((SECONDS - started_at)) s)"
}

# Before anything else is installed or built: the README's first command has to manage
# on its own.
if [ "${VEK_TEST_QUICK:-0}" != 1 ]; then
  step "the README's first command, as a newcomer runs it"
  bash scripts/check-first-contact.sh
else
  echo "VEK_TEST_QUICK=1: the README's first command is not tried"
fi
bash scripts/install-deps.sh test

build_with_tests() {
  step "build $1"
  configure_and_build "$1" -DVEK_BUILD_TESTS=ON "${@:2}"
}
run_ctest() {
  local dir=$1
  shift
  step "tests in $dir"
  # As many at a time as there are cores: the tests that hold the display take turns (its
  # lock), the unit tests run beside them.
  on_virtual_display ctest --test-dir "$dir" --output-on-failure --timeout 300 -j"$(nproc)" "$@"
}

build_with_tests build
run_ctest build
step "package"
bash scripts/test-package.sh build
# A build without the window still configures (and would build its unit tests).
configure build-nogtk -DVEK_WITH_GTK=OFF -DVEK_BUILD_TESTS=ON

if [ "${VEK_TEST_QUICK:-0}" != 1 ]; then
  # The benchmark runs in the plain build only: it is not built under the sanitizers.
  # Of the window tests only the faults run here: what the others add is the page's script,
  # which the sanitizers do not see, and the host code they drive runs under them in the
  # end-to-end and accessibility tests, with the unmodified programs. This keeps CI well
  # inside its time.
  build_with_tests build-asan -DVEK_SANITIZE=address -DVEK_BUILD_BENCH=OFF -- \
    vek_unit_tests vek_fault_tests vek_e2e_tests vek_a11y_tests
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_ctest build-asan -L 'unit|faults|e2e|a11y'

  # Under ThreadSanitizer: the unit tests, which hold every threaded test, and the whole
  # program in the demo's tour.
  build_with_tests build-tsan -DVEK_SANITIZE=thread -DVEK_BUILD_BENCH=OFF -- vek_unit_tests vek-demo
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    run_ctest build-tsan -L 'unit|tour'

  # Valgrind runs the program's threads one at a time, on one core: the fuzzing takes the
  # other meanwhile. Memcheck's report is printed when both have ended.
  step "unit tests under memcheck, and fuzzing beside them"
  memcheck_log=$(mktemp /tmp/vek-memcheck.XXXXXX)
  bash scripts/memcheck.sh >"$memcheck_log" 2>&1 &
  memcheck=$!
  fuzz_status=0
  bash scripts/fuzz.sh 20 || fuzz_status=$?
  memcheck_status=0
  wait "$memcheck" || memcheck_status=$?
  echo "== memcheck's report"
  cat "$memcheck_log"
  rm -f "$memcheck_log"
  if [ "$memcheck_status" -ne 0 ] || [ "$fuzz_status" -ne 0 ]; then
    echo "FAILED: memcheck exited with $memcheck_status, the fuzzing with $fuzz_status" >&2
    exit 1
  fi

  step "the browser edition"
  bash scripts/test-web.sh build
fi
step "done"
