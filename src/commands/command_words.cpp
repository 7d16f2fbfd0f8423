#include "commands/command_words.hpp"

namespace vek {

namespace {

struct Entry {
  std::string_view word;
  bool argument_required;
};

#define NO_ARGUMENT false
#define ARGUMENT(what) true
constexpr Entry kWords[] = {
#define PAGE_COMMAND(word, argument) {#word, argument},
#include "page/page_commands.def"
#undef PAGE_COMMAND
};
#undef NO_ARGUMENT
#undef ARGUMENT

}  // namespace

CommandText split_command(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {text, std::nullopt};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

Result<std::optional<PageCommand>> read_command(std::string_view text) {
  const CommandText command = split_command(text);
  for (std::size_t i = 0; i < std::size(kWords); ++i) {
    if (kWords[i].word != command.word) continue;
    if (kWords[i].argument_required && !command.argument) return std::optional<PageCommand>();
    return std::optional<PageCommand>(
        PageCommand{static_cast<CommandWord>(i), command.argument.value_or(std::string_view{})});
  }
  return failure(Error(CommandError::not_implemented));
}

std::string_view word_text(CommandWord word) { return kWords[static_cast<std::size_t>(word)].word; }

}  // namespace vek
