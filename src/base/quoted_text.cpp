/*
 * Escapes text for use between double quotes. escaped_text repairs the UTF-8, then walks it by
 * code point: decode_at reads one, and append_escape either writes its escape or leaves the
 * original bytes to be copied. The repair must come first, since decode_at checks nothing.
 */
#include "base/quoted_text.hpp"

#include "base/utf8.hpp"

namespace vek {

namespace {

void append_unicode_escape(std::string& out, char32_t code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  // Four digits hold codes up to U+FFFF; the highest that append_escape sends here is U+2029.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// Appends the escape for `code` and returns true, or returns false to copy it as it is.
bool append_escape(std::string& out, char32_t code, QuotedFor where) {
  if (code == U'"' || code == U'\\') {
    out += '\\';
    out += static_cast<char>(code);
    return true;
  }
  switch (where) {
    case QuotedFor::script:
      if (code >= 0x20 && code != 0x2028 && code != 0x2029) return false;
      break;
    case QuotedFor::diagnostics:
      if (code == U'\n' || code == U'\r' || code == U'\t') {
        out += code == U'\n' ? "\\n" : code == U'\r' ? "\\r" : "\\t";
        return true;
      }
      if (code >= 0x20 && (code < 0x7F || code > 0x9F)) return false;
      break;
  }
  append_unicode_escape(out, code);
  return true;
}

// The code point that starts at text[i] in valid UTF-8, and its length in bytes.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length == 1) return lead;
  // The mask keeps the lead byte's payload bits. For E2 80 A8 the length is 3 and the mask 0x0F,
  // so code goes 0x2, 0x80, 0x2028.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(k) & 0x3F);
  return code;
}

}  // namespace

std::string escaped_text(std::string_view text, QuotedFor where) {
  const std::string valid = to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  // decode_at sets length to at least 1 before the step uses it, so the loop always advances.
  for (std::size_t i = 0, length = 0; i < valid.size(); i += length) {
    const char32_t code = decode_at(valid, i, length);
    if (!append_escape(out, code, where)) out.append(valid, i, length);
  }
  return out;
}

std::string quoted_text(std::string_view text, QuotedFor where) { return '"' + escaped_text(text, where) + '"'; }

}  // namespace vek
