#include "commands/script_syntax.hpp"

#include "base/utf8.hpp"

namespace vek {

namespace {
void append_unicode_escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}
}  // namespace

std::string script_string_literal(std::string_view text) {
  const std::string valid = to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      append_unicode_escape(out, c);
    } else if (c == 0xE2 && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(valid[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(valid[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line in older script grammars.
      append_unicode_escape(out, 0x2000u | (static_cast<unsigned char>(valid[i + 2]) & 0x3Fu));
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string_view script_bool(bool value) { return value ? "true" : "false"; }

std::string page_call(std::string_view function, std::initializer_list<std::string_view> arguments) {
  std::string call = "vek.";
  call += function;
  call += '(';
  bool first = true;
  for (std::string_view argument : arguments) {
    if (!first) call += ", ";
    call += argument;
    first = false;
  }
  call += ')';
  return call;
}

}  // namespace vek
