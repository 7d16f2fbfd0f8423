#pragma once
#include "window/window_parameters.hpp"

namespace vek {

// The program's one window: its fixed title and size, showing the embedded page, which
// carries the chart library where it offers the motion test.
WindowParameters application_window_parameters(bool motion_test);

}  // namespace vek
