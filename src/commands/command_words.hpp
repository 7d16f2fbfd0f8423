#pragma once
// The page's command texts as every host reads them: a word, and after the first colon its
// argument; the words of src/page/page_commands.def, each with whether it needs its
// argument. Each host has a handler for every word (a switch over CommandWord without a
// case does not compile) and runs it its own way.
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/error.hpp"
#include "base/result.hpp"

namespace vek {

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

enum class CommandWord {
#define PAGE_COMMAND(word, argument) word,
#include "page/page_commands.def"
#undef PAGE_COMMAND
};
inline constexpr std::size_t kCommandWordCount = 0
#define PAGE_COMMAND(word, argument) +1
#include "page/page_commands.def"
#undef PAGE_COMMAND
    ;

// A command text as its host runs it: the word, and the argument (empty where it takes
// none); none for a text that does nothing (a word that needs its argument, without it).
struct PageCommand {
  CommandWord word;
  std::string_view argument;
};
// CommandError::not_implemented for a word outside the table.
Result<std::optional<PageCommand>> read_command(std::string_view text);

// A word as the page writes it.
std::string_view word_text(CommandWord word);

}  // namespace vek

template <>
struct std::is_error_code_enum<vek::CommandError> : std::true_type {};
