#pragma once
// The page's timings (page_timings.def) for the host and the tests, by the names the page
// knows them under: page_timing::search_again_ms is the page's timing.search_again_ms.
namespace vek::page_timing {

#define PAGE_TIMING(name, value) inline constexpr int name = value;
#include "page/page_timings.def"
#undef PAGE_TIMING

// The accelerometer test's length in whole seconds, as its sentences count it.
inline constexpr unsigned long test_seconds = test_for_ms / 1000;

}  // namespace vek::page_timing
