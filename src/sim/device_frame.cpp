/*
 * Builds one frame in a single buffer; the text overload only views its characters as bytes and
 * hands them to the other.
 */
#include "sim/device_frame.hpp"

#include <algorithm>

namespace vek::sim {

std::vector<std::uint8_t> device_frame(std::uint8_t id, std::span<const std::uint8_t> payload) {
  const std::size_t length = payload.size() + 3;
  std::vector<std::uint8_t> frame(length);
  // Low byte first: a 300-byte payload gives a length of 303, stored as 2F 01.
  frame[0] = static_cast<std::uint8_t>(length & 0xFF);
  frame[1] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
  frame[2] = id;
  std::copy(payload.begin(), payload.end(), frame.begin() + 3);
  return frame;
}

std::vector<std::uint8_t> device_frame(std::uint8_t id, std::string_view payload) {
  return device_frame(id, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

}  // namespace vek::sim
