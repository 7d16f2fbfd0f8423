/*
 * Accepts a payload only as a whole; an empty or shorter one already fails the prefix test.
 */
#include "device/identification.hpp"

#include "base/utf8.hpp"

namespace vek {

std::optional<std::string> identification_text(std::span<const std::uint8_t> payload) {
  const std::string text(payload.begin(), payload.end());
  if (!text.starts_with(kIdentificationPrefix) || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace vek
