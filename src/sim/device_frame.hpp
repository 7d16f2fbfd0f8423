#pragma once
// A frame as the VEK puts it on the line: two length bytes (little-endian, the payload's
// size plus 3), the identifier, the payload. The simulated VEK sends these, and the
// tests and fuzz targets write streams of them.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vek::sim {

std::vector<std::uint8_t> device_frame(std::uint8_t id, std::span<const std::uint8_t> payload);
// The payload given as text (a report, a version).
std::vector<std::uint8_t> device_frame(std::uint8_t id, std::string_view payload);

}  // namespace vek::sim
