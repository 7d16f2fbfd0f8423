#pragma once
#include "window/window_parameters.hpp"

namespace vek {

// The program's one window: its fixed title and size, showing the embedded page.
WindowParameters application_window_parameters();

}  // namespace vek
