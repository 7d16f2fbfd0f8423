#pragma once
// How a search for the VEK is paced, whichever host searches.
#include <chrono>

namespace vek {

// Gives a freshly plugged bridge time to settle before its port is opened.
inline constexpr std::chrono::milliseconds kPauseBeforeOpen{250};

}  // namespace vek
