/*
 * Splits captured output at newlines; host_lines then drops lines that start with a known worker
 * prefix and keeps the rest in order.
 */
#include "support/host_lines.hpp"

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>

namespace vek::test {

namespace {
// Worker output with any other beginning would stay in host_lines and upset exact comparisons.
constexpr std::array<std::string_view, 9> kWorkerPrefixes{
    "Write DPS command ", "Write V4 command ",         "length=",        "data=",   "message=",
    "Send message ",      "Send gun motion message ", "Error reading ", "Dropped "};
}  // namespace

std::vector<std::string> output_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
  // and "b".
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> host_lines(const std::string& text) {
  std::vector<std::string> lines = output_lines(text);
  std::erase_if(lines, [](const std::string& line) {
    return std::any_of(kWorkerPrefixes.begin(), kWorkerPrefixes.end(),
                       [&](std::string_view prefix) { return line.starts_with(prefix); });
  });
  return lines;
}

}  // namespace vek::test
