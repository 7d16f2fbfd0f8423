#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace vek {

// Lower-case hexadecimal, zero-padded to at least 2 (hex2) or 4 (hex4) digits.
std::string hex2(std::uint64_t value);
std::string hex4(std::uint64_t value);
// "[" each byte in hex2 separated by ", " "]"; no bytes gives "[]".
std::string byte_list(std::span<const std::uint8_t> bytes);

}  // namespace vek
