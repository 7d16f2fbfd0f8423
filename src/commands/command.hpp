#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.hpp"

namespace vek {

class Window;
struct AppState;

enum class CommandError {
  // The page sent a word that is not in the command table.
  not_implemented = 1,
};

template <>
struct ErrorKind<CommandError> {
  static constexpr const char* name = "vek-command";
  static constexpr const char* descriptions[] = {"not implemented"};
};

struct CommandText {
  std::string_view word;
  std::optional<std::string_view> argument;  // present when the text holds a colon
};

// Splits at the first colon only; further colons belong to the argument.
CommandText split_command(std::string_view text);

// The command callback: runs the handler of the page's command. A word outside the
// command table stops the window with CommandError::not_implemented, and so the program.
void handle_command(Window& window, AppState& state, std::string_view text);

// The commands that act on the window itself and touch no AppState: "close" closes the
// window, a word outside the command table stops it. Handles such a command and returns
// true; false for every other command, which it leaves alone.
bool handle_window_command(Window& window, std::string_view text);

// What the entry writes on standard error when the program stops with this error: "not
// implemented" for a word outside the command table, otherwise the window's failure
// after "called `Result::unwrap()` on an `Err` value: ".
std::string stop_message(const Error& error);

}  // namespace vek

template <>
struct std::is_error_code_enum<vek::CommandError> : std::true_type {};
