#include "base/hex_format.hpp"

#include <cstdio>

namespace vek {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

std::string hex_padded(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::string hex2(std::uint64_t value) { return hex_padded(value, 2); }
std::string hex4(std::uint64_t value) { return hex_padded(value, 4); }

std::string byte_list(std::span<const std::uint8_t> bytes) {
  // Every received frame is written out this way, so it is built without a formatting
  // call per byte.
  std::string out;
  out.reserve(2 + bytes.size() * 4);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  out += ']';
  return out;
}

}  // namespace vek
