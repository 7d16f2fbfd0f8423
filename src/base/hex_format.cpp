#include "base/hex_format.hpp"

#include <cstdio>

namespace vek {

namespace {
std::string hex_padded(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}
}  // namespace

std::string hex2(std::uint64_t value) { return hex_padded(value, 2); }
std::string hex4(std::uint64_t value) { return hex_padded(value, 4); }

std::string byte_list(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    out += hex2(bytes[i]);
  }
  out += ']';
  return out;
}

}  // namespace vek
