#pragma once
// Where a tour's output goes: the screenshot paths to the demo's standard output, and the
// program's own diagnostic lines, which would bury them, to a file beside the pictures.
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace vek::demo {

struct TourOutput {
  UniqueFd paths;  // the standard output the demo was started with
  std::filesystem::path diagnostics_file;
};

// Creates the folder and moves standard output to its file "output.txt".
Result<TourOutput> divert_output_into(const std::filesystem::path& folder);

}  // namespace vek::demo
