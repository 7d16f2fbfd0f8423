#pragma once
// Plays the page's side of a firmware update against a recording link: sends
// "firmware_start_update", then answers each progress report the way the page does
// ("firmware_next" while the position is below the total, then "firmware_end"), and
// stops at an error report or after the end.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_page_link.hpp"

namespace vek {
struct AppState;
}

namespace vek::test {

struct PacedUpdate {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;  // (position, total) as reported
  std::vector<std::string> commands;                               // as sent, in order
  std::string error_call;                                          // the firmware_error call, if any
};

// Gives up after max_commands commands, which a correct host never reaches.
PacedUpdate pace_firmware_update(RecordingPageLink& window, AppState& state, std::size_t max_commands = 100000);

}  // namespace vek::test
