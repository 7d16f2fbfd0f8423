#pragma once
#include <optional>
#include <string_view>

namespace vek {

class Window;
struct AppState;

struct CommandText {
  std::string_view word;
  std::optional<std::string_view> argument;  // present when the text holds a colon
};

// Splits at the first colon only; further colons belong to the argument.
CommandText split_command(std::string_view text);

// The command callback: runs the handler of the page's command. A word outside the
// command table stops the program with "not implemented".
void handle_command(Window& window, AppState& state, std::string_view text);

}  // namespace vek
