// Any text the host puts into a page call, whatever bytes the device or the file system
// handed it, must reach the page as exactly that text (ill-formed UTF-8 replaced as the
// web view would) and can never end the literal early or break the line it sits on.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/utf8.hpp"
#include "commands/script_syntax.hpp"
#include "fuzz_check.hpp"

using vek::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vek::fuzz::as_text(data, size);
  const std::string literal = vek::script_string_literal(text);
  const std::string expected = vek::to_valid_utf8(text);

  require(vek::is_valid_utf8(expected), "to_valid_utf8 gives well-formed UTF-8");
  require(!vek::is_valid_utf8(text) || expected == text, "to_valid_utf8 keeps well-formed text unchanged");
  require(vek::to_valid_utf8(expected) == expected, "to_valid_utf8 is idempotent");

  for (const char c : literal) {
    require(static_cast<unsigned char>(c) >= 0x20, "the literal holds no raw byte below 0x20");
  }
  require(literal.find("\xE2\x80\xA8") == std::string::npos, "the literal holds no raw U+2028");
  require(literal.find("\xE2\x80\xA9") == std::string::npos, "the literal holds no raw U+2029");

  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(literal);
  } catch (const nlohmann::json::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    require(false, "the literal is one JSON string");
  }
  require(parsed.is_string(), "the literal is one JSON string");
  require(parsed.get_ref<const std::string&>() == expected, "the literal reads back as to_valid_utf8(text)");
  return 0;
}
