/*
 * Turns one text from the page into one handler call: the text is split at its colon, the word is
 * looked up in a table, and the handler runs with the argument, after which a device whose link
 * has closed is forgotten. The enum and the table expand the same command list, so a word's enum
 * value is also its index in the table.
 */
#include "commands/command.hpp"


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

// Both parts are views into `text`, which must outlive them. "connect:" yields an empty argument,
// while "connect" yields none.
CommandText split_command(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {text, std::nullopt};
  return {text.substr(0, colon), text.substr(colon + 1)};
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

// The page's command words (src/page/page_commands.def), and each one's handler. The table
// below is built at compile time, so a word without a case here (control flowing off the
// end of handler_of) does not compile.
enum class Word {
#define PAGE_COMMAND(word, argument) word,
#include "page/page_commands.def"
#undef PAGE_COMMAND
};
constexpr Handler handler_of(Word word) {
  switch (word) {
    case Word::discover: return ignoring_argument<handle_discover>;
    case Word::connect: return handle_connect;
    case Word::readsettings: return ignoring_argument<handle_read_settings>;
    case Word::writesettings: return handle_write_settings;
    case Word::test_accel: return ignoring_argument<handle_test_accel>;
    case Word::test_accel_stop: return ignoring_argument<handle_test_accel_stop>;
    case Word::firmware_start_update: return ignoring_argument<handle_firmware_start_update>;
    case Word::firmware_next: return ignoring_argument<handle_firmware_next>;
    case Word::firmware_end: return ignoring_argument<handle_firmware_end>;
    case Word::close: return handle_close;
    case Word::save_readings: return ignoring_argument<handle_save_readings>;
  }
}

struct Command {
  std::string_view word;
  bool argument_required;
  Handler handler;
};

// These turn the list's second column into the table's bool; what stands inside ARGUMENT(...) is
// discarded.
#define NO_ARGUMENT false
#define ARGUMENT(what) true
constexpr Command kCommands[] = {
#define PAGE_COMMAND(word, argument) {#word, argument, handler_of(Word::word)},
#include "page/page_commands.def"
#undef PAGE_COMMAND
};
#undef NO_ARGUMENT
#undef ARGUMENT

constexpr std::string_view kClose = kCommands[static_cast<int>(Word::close)].word;

const Command* find_command(std::string_view word) {
  for (const Command& entry : kCommands) {
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

}  // namespace

// "close:x" counts too, since only the word before the colon is compared.
bool is_close_command(std::string_view text) { return split_command(text).word == kClose; }

void handle_command(PageLink& link, AppState& state, std::string_view text) {
  const CommandText command = split_command(text);
  const Command* entry = find_command(command.word);
  if (entry == nullptr) {
    link.stop_program(Error(CommandError::not_implemented));
    return;
  }
  // A missing argument ends the command silently, before the presence check below; an empty one
  // after a colon passes and reaches the handler.
  if (entry->argument_required && !command.argument) return;
  entry->handler(state, link, command.argument.value_or(std::string_view{}));
  // A request that found the link closed has seen the device go: tell the page now
  // rather than at the next command.
  forget_device_if_gone(state, link);
}

}  // namespace vek
