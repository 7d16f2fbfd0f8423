#pragma once
// A bound on wall time that judges a test, allowing for where the test runs: valgrind
// (scripts/memcheck.sh) runs the program's threads one at a time and many times slower, so
// there each bound is ten times as long. What such a bound tells apart (a wait given up
// from one waited out, asked at once from asked in turn) is told apart where the tests run
// at their own pace.
#include <chrono>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace vek::test {

inline bool under_valgrind() {
#ifdef RUNNING_ON_VALGRIND
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

template <typename Rep, typename Period>
std::chrono::duration<Rep, Period> within(std::chrono::duration<Rep, Period> bound) {
  return under_valgrind() ? bound * 10 : bound;
}

}  // namespace vek::test
