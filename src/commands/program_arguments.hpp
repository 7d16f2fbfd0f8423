#pragma once
#include <span>
#include <string_view>

namespace vek {

// True when an element of the argument list (the program's name included) is exactly
// "-m" or "--motion".
bool motion_switch_given(std::span<const char* const> arguments);

}  // namespace vek
