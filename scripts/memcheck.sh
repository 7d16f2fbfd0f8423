#!/usr/bin/env bash
# Runs the unit tests under valgrind's memcheck: any invalid read or write, use of an
# uninitialised value, or definite leak fails the run. Builds the plain build first if it
# is missing or out of date. Extra arguments go to the test binary (e.g. a gtest filter).
#
# Left out: the tests whose pass condition is a pace or a deadline measured on the wall
# clock (listed below). Valgrind runs the program's threads one at a time and some 20 to
# 50 times slower, so those measure valgrind, not the program; they run under both
# sanitizers instead, where memory errors in the same code paths are caught as well.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VEK_MEMCHECK_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target vek_unit_tests

timing_bound=(
)
filter="*"
if ((${#timing_bound[@]})); then
  filter="*-$(IFS=:; echo "${timing_bound[*]}")"
fi

# Only third-party libraries may be suppressed here; our own code never is.
valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=1 \
  --fair-sched=yes --num-callers=30 \
  --suppressions=tests/sanitizer/valgrind.supp \
  "$build/tests/vek_unit_tests" --gtest_filter="$filter" "$@"
