#pragma once
// Short-lived helper programs (unshare, nsenter, xdotool) run to completion.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::test {

struct CommandResult {
  int exit_status = -1;  // -1 when it could not start or did not exit normally
  std::string output;    // standard output and standard error together
};

// Runs the command, found through PATH, and waits for it.
CommandResult run_command(const std::vector<std::string>& arguments);

// The program's full path through PATH, if it is installed.
std::optional<std::string> find_program(std::string_view name);

}  // namespace vek::test
