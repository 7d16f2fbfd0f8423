// Every command text splits at its first colon: the word is what comes before it, the
// argument everything after it, further colons included; without a colon there is no
// argument. Both parts are views into the text itself, so nothing is copied or lost.
#include <cstdint>
#include <string>

#include "commands/command.hpp"
#include "fuzz_check.hpp"

using vek::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vek::fuzz::as_text(data, size);
  const vek::CommandText command = vek::split_command(text);

  std::size_t first_colon = 0;
  while (first_colon < text.size() && text[first_colon] != ':') ++first_colon;
  const bool has_colon = first_colon < text.size();

  require(command.word.data() == text.data(), "the word starts the text");
  require(command.word.size() == first_colon, "the word ends at the first colon or the end");
  require(command.argument.has_value() == has_colon, "an argument exactly when the text holds a colon");
  if (has_colon) {
    const std::string_view argument = *command.argument;
    require(argument.data() == text.data() + first_colon + 1, "the argument starts after the first colon");
    require(argument.size() == text.size() - first_colon - 1, "the argument runs to the end of the text");
    require(std::string(command.word) + ':' + std::string(argument) == text, "word, colon and argument give the text back");
  }
  return 0;
}
