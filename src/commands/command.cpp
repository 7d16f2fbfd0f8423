#include "commands/command.hpp"

#include <array>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/device_presence.hpp"
#include "commands/handlers.hpp"
#include "window/window.hpp"

namespace vek {

namespace {

std::string describe_command_error(int value) {
  if (static_cast<CommandError>(value) == CommandError::not_implemented) return "not implemented";
  return "unknown command error";
}

}  // namespace

const std::error_category& command_category() {
  static const KindCategory category("vek-command", describe_command_error);
  return category;
}

std::error_code make_error_code(CommandError error) { return {static_cast<int>(error), command_category()}; }

std::string stop_message(const Error& error) {
  if (error == CommandError::not_implemented) return error.message();
  return "called `Result::unwrap()` on an `Err` value: " + error.message();
}

CommandText split_command(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {text, std::nullopt};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

namespace {

using Handler = void (*)(AppState&, Window&, std::string_view argument);

struct Command {
  std::string_view word;
  bool argument_required;
  Handler handler;  // none for "close", which handle_window_command handles
};

// The word that closes the window: handle_window_command's, which needs no AppState.
constexpr std::string_view kClose = "close";

template <void (*F)(AppState&, Window&)>
void ignoring_argument(AppState& state, Window& window, std::string_view) {
  F(state, window);
}

constexpr std::array kCommands{
    Command{"discover", false, ignoring_argument<handle_discover>},
    Command{"connect", true, handle_connect},
    Command{"readsettings", false, ignoring_argument<handle_read_settings>},
    Command{"writesettings", true, handle_write_settings},
    Command{"test_accel", false, ignoring_argument<handle_test_accel>},
    Command{"test_accel_stop", false, ignoring_argument<handle_test_accel_stop>},
    Command{"firmware_start_update", false, ignoring_argument<handle_firmware_start_update>},
    Command{"firmware_next", false, ignoring_argument<handle_firmware_next>},
    Command{"firmware_end", false, ignoring_argument<handle_firmware_end>},
    Command{kClose, false, nullptr},
    // Not one of the page's original words: the motion test's readings, saved.
    Command{"save_readings", false, ignoring_argument<handle_save_readings>},
};

const Command* find_command(std::string_view word) {
  for (const Command& entry : kCommands) {
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

}  // namespace

bool handle_window_command(Window& window, std::string_view text) {
  const std::string_view word = split_command(text).word;
  if (word == kClose) {
    window.close();
    return true;
  }
  if (find_command(word) == nullptr) {
    window.stop(Error(CommandError::not_implemented));
    return true;
  }
  return false;
}

void handle_command(Window& window, AppState& state, std::string_view text) {
  if (handle_window_command(window, text)) return;
  const CommandText command = split_command(text);
  const Command& entry = *find_command(command.word);
  if (entry.argument_required && !command.argument) return;
  entry.handler(state, window, command.argument.value_or(std::string_view{}));
  // A request that found the link closed has seen the device go: tell the page now
  // rather than at the next command.
  forget_device_if_gone(state, window);
}

}  // namespace vek
