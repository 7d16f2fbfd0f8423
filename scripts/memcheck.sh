#!/usr/bin/env bash
# Runs the unit tests under valgrind's memcheck: any invalid read or write, use of an
# uninitialised value, or definite leak fails the run. Builds the plain build first if it
# is missing or out of date. Extra arguments go to the test binary (e.g. a gtest filter).
#
# Every unit test runs, the timing-bound ones included: they wait for conditions, and the
# bounds on wall time that judge them are ten times as long under valgrind
# (tests/support/pace.hpp), which runs the threads one at a time and many times slower.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

build=${VEK_MEMCHECK_BUILD_DIR:-build}
if [ -f "$build/CMakeCache.txt" ]; then
  build_targets "$build" vek_unit_tests
else
  configure_and_build "$build" -DVEK_BUILD_TESTS=ON -- vek_unit_tests
fi

# Only third-party libraries may be suppressed there; our own code never is.
valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=1 \
  --fair-sched=yes --num-callers=30 \
  --suppressions=tests/sanitizer/valgrind.supp \
  "$build/tests/vek_unit_tests" "$@"
