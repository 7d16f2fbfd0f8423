#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.hpp"
#include "commands/command_words.hpp"

namespace vek {

class PageLink;
struct AppState;

// Runs the handler of the page's command, on the command thread. "close" closes the window;
// a word outside the command table stops the program with CommandError::not_implemented.
void handle_command(PageLink& link, AppState& state, std::string_view text);

// Whether the text is the page's "close", which the window's thread acts on at once.
bool is_close_command(std::string_view text);

// What the entry writes on standard error when the program stops with this error: "not
// implemented" for a word outside the command table, otherwise the window's failure
// after "called `Result::unwrap()` on an `Err` value: ".
std::string stop_message(const Error& error);

}  // namespace vek

