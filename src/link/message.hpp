#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace vek {

// One message between host and device. Moved, never shared.
struct Message {
  std::vector<std::uint8_t> payload;
  // Frame length in the DPS form: payload size + 3. Received messages carry the wire value.
  std::uint64_t length = 3;
  // Only the low 8 bits go on the wire; ID_STOP_WORKER lives only inside the host.
  std::uint32_t id = 0;

  // A request whose length is kept in step with its payload.
  static Message request(std::uint32_t id, std::vector<std::uint8_t> payload = {});
};

inline constexpr std::uint32_t ID_GET_VERSION = 0x01;
inline constexpr std::uint32_t ID_GUN_MOTION = 0x41;
inline constexpr std::uint32_t ID_FIRMWARE_BEGIN = 0x42;
inline constexpr std::uint32_t ID_FIRMWARE_END = 0x43;
inline constexpr std::uint32_t ID_FIRMWARE_DATA = 0x45;
inline constexpr std::uint32_t ID_GET_SETTINGS = 0x48;
inline constexpr std::uint32_t ID_SET_SETTINGS = 0x49;
inline constexpr std::uint32_t ID_STOP_WORKER = 0x8000;

// True when the frame for this identifier is written in the DPS form (low byte below 0x80).
bool is_dps_form(std::uint32_t id);

// The complete frame for a request. Writes the length the message carries, not one
// recomputed from the payload.
std::vector<std::uint8_t> encode_frame(const Message& message);

// A received frame: body is the frame_length - 2 bytes after the two length bytes
// (identifier byte first). Requires frame_length >= 3 and a body of exactly that size.
Message decode_frame(std::uint16_t frame_length, std::span<const std::uint8_t> body);

}  // namespace vek
