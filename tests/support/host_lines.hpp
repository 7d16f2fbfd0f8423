#pragma once
// Standard output split into lines, without the lines the device worker writes for every
// frame it moves, so that a test can compare what the command handlers wrote exactly.
#include <string>
#include <vector>

namespace vek::test {

std::vector<std::string> output_lines(const std::string& text);
std::vector<std::string> host_lines(const std::string& text);

}  // namespace vek::test
