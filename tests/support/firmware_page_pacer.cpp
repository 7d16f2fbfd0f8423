/*
 * Drives handle_command in a loop, choosing the next command from the one script call the previous
 * command produced. It stops at the end, an error, max_commands, or a reply it does not recognise,
 * and returns what was recorded up to then.
 */
#include "support/firmware_page_pacer.hpp"

#include <cstdio>

#include "commands/app_state.hpp"
#include "commands/command.hpp"

namespace vek::test {

PacedUpdate pace_firmware_update(RecordingPageLink& window, AppState& state, std::size_t max_commands) {
  PacedUpdate update;
  std::string command = "firmware_start_update";
  while (update.commands.size() < max_commands) {
    const std::size_t seen = window.scripts.size();
    update.commands.push_back(command);
    handle_command(window, state, command);
    if (command == "firmware_end" || window.scripts.size() != seen + 1) break;

    const std::string& call = window.scripts.back();
    if (call.starts_with("vek.firmware_error(")) {
      update.error_call = call;
      break;
    }
    unsigned long position = 0, total = 0;
    int consumed = 0;
    // %n is not counted in the result, and consumed stays 0 unless the closing "null)" matched, so
    // the length check rejects a partial match or trailing text.
    if (std::sscanf(call.c_str(), "vek.firmware_progress(%lu, %lu, null)%n", &position, &total, &consumed) != 2 ||
        static_cast<std::size_t>(consumed) != call.size()) {
      break;
    }
    update.progress.emplace_back(static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(total));
    command = position < total ? "firmware_next" : "firmware_end";
  }
  return update;
}

}  // namespace vek::test
