#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vek {

// Well-formed UTF-8 as Unicode defines it (no surrogates, no overlong forms, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
bool is_valid_utf8(std::span<const std::uint8_t> bytes);

// Replaces every ill-formed sequence by U+FFFD, one per maximal subpart, as browsers decode.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace vek
