/*
 * Reads the arguments from left to right into a DemoOptions and gives up at the first one it
 * cannot take.
 */
#include "demo/demo_options.hpp"

#include <string>
#include <string_view>

namespace vek::demo {

Result<DemoOptions> read_demo_options(std::span<const char* const> arguments) {
  const auto wrong = [](std::string why) { return failure(Error(std::errc::invalid_argument, std::move(why))); };
  DemoOptions options;
  // Index 0 is the program's own name.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Spelled exactly as vek-config takes it.
    if (argument == "-m" || argument == "--motion") {
      options.motion_test = true;
      continue;
    }
    if (argument == "--tour") {
      // An empty folder name counts as a missing one.
      if (i + 1 >= arguments.size() || std::string_view(arguments[i + 1]).empty()) {
        return wrong("--tour needs the folder for the screenshots");
      }
      // Steps over the folder, so that the loop does not read it as an option.
      options.tour_folder = arguments[++i];
      continue;
    }
    return wrong("unknown argument: " + std::string(argument));
  }
  return options;
}

}  // namespace vek::demo
