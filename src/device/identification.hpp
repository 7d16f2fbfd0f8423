#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vek {

// Every VEK's version text begins with these four bytes.
inline constexpr std::string_view kIdentificationPrefix = "VEK ";

// The version text carried by a reply payload when the payload identifies a VEK: valid
// UTF-8 as a whole and beginning with "VEK ". Anything else is not a VEK's answer.
std::optional<std::string> identification_text(std::span<const std::uint8_t> payload);

}  // namespace vek
