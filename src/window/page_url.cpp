/*
 * Builds a data: URL from a page's bytes, escaping byte by byte, so a multi-byte UTF-8 character
 * becomes several escapes.
 */
#include "window/page_url.hpp"

namespace vek {

namespace {
bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}
}  // namespace

std::string percent_encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    // Where char is signed, bytes from 0x80 up would otherwise give a negative index into kHex.
    const auto c = static_cast<unsigned char>(byte);
    if (is_unreserved(c)) {
      out += byte;
    } else {
      out += '%';
      // High digit first: a slash, 0x2F, picks entries 2 and 15, giving %2F.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string page_data_url(std::string_view page) { return "data:text/html," + percent_encode(page); }

}  // namespace vek
