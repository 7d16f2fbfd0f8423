#include "commands/command.hpp"

#include <array>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/device_presence.hpp"
#include "commands/handlers.hpp"
#include "commands/page_link.hpp"

namespace vek {

std::string stop_message(const Error& error) {
  if (error == CommandError::not_implemented) return error.message();
  return "called `Result::unwrap()` on an `Err` value: " + error.message();
}

namespace {

using Handler = void (*)(AppState&, PageLink&, std::string_view argument);

// Fits a handler that takes no argument to the Handler signature. The function is a template
// parameter, so each use is a plain function pointer the table can hold. An argument sent anyway
// is dropped.
template <void (*F)(AppState&, PageLink&)>
void ignoring_argument(AppState& state, PageLink& link, std::string_view) {
  F(state, link);
}

void handle_close(AppState&, PageLink& link, std::string_view) { link.close_window(); }

// The desktop asks every port it may open: it never offers the browser's chooser.
void handle_choose_port(AppState&, PageLink&, std::string_view) {}

// Each word's handler. The table below is built at compile time, so a word without a case
// here (control flowing off the end of handler_of) does not compile.
constexpr Handler handler_of(CommandWord word) {
  switch (word) {
    case CommandWord::discover: return ignoring_argument<handle_discover>;
    case CommandWord::connect: return handle_connect;
    case CommandWord::readsettings: return ignoring_argument<handle_read_settings>;
    case CommandWord::writesettings: return handle_write_settings;
    case CommandWord::test_accel: return ignoring_argument<handle_test_accel>;
    case CommandWord::test_accel_stop: return ignoring_argument<handle_test_accel_stop>;
    case CommandWord::firmware_start_update: return ignoring_argument<handle_firmware_start_update>;
    case CommandWord::firmware_next: return ignoring_argument<handle_firmware_next>;
    case CommandWord::firmware_end: return ignoring_argument<handle_firmware_end>;
    case CommandWord::close: return handle_close;
    case CommandWord::save_readings: return ignoring_argument<handle_save_readings>;
    case CommandWord::choose_port: return handle_choose_port;
  }
}

constexpr auto kHandlers = [] {
  std::array<Handler, kCommandWordCount> handlers{};
  for (std::size_t i = 0; i < kCommandWordCount; ++i) handlers[i] = handler_of(static_cast<CommandWord>(i));
  return handlers;
}();

}  // namespace

bool is_close_command(std::string_view text) { return split_command(text).word == word_text(CommandWord::close); }

void handle_command(PageLink& link, AppState& state, std::string_view text) {
  const auto command = read_command(text);
  if (!command) {
    link.stop_program(command.error());
    return;
  }
  if (!*command) return;
  kHandlers[static_cast<std::size_t>((*command)->word)](state, link, (*command)->argument);
  // A request that found the link closed has seen the device go: tell the page now
  // rather than at the next command.
  forget_device_if_gone(state, link);
}

}  // namespace vek
