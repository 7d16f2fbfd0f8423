#pragma once
// What the demo reads from its command line.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/result.hpp"

namespace vek::demo {

struct DemoOptions {
  // The same switch as vek-config's: the page offers the motion test.
  bool motion_test = false;
  // With "--tour DIR": walk through the screens unattended, a PNG of each into DIR.
  std::optional<std::filesystem::path> tour_folder;
};

// The options, or what is wrong with the command line (the error's detail).
Result<DemoOptions> read_demo_options(std::span<const char* const> arguments);

inline constexpr char kDemoUsage[] =
    "usage: vek-demo [-m|--motion] [--tour DIR]\n"
    "  Runs the VEK configuration utility against a simulated VEK.\n"
    "  --tour DIR  walks through the screens by itself, writes a PNG of each into DIR,\n"
    "              prints their paths and exits (the diagnostic lines go to DIR/output.txt)";

}  // namespace vek::demo
