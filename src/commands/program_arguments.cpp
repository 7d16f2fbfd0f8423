#include "commands/program_arguments.hpp"

#include <algorithm>

namespace vek {

bool motion_switch_given(std::span<const char* const> arguments) {
  return std::ranges::any_of(arguments, [](const char* argument) {
    const std::string_view text = argument;
    return text == "-m" || text == "--motion";
  });
}

}  // namespace vek
