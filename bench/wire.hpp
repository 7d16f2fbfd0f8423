#pragma once
// The physical limit every figure is held against: the VEK's line runs at 115200 bit/s
// with 8N1 framing, ten bits a byte, in each direction.
#include <chrono>
#include <cstddef>

#include "sim/simulated_vek.hpp"

namespace vek::bench {

inline constexpr double kWireBytesPerSecond = sim::kLineBytesPerSecond;

// Two length bytes and the identifier byte in front of every payload.
inline constexpr std::size_t kFrameOverhead = 3;
// The simulated device answers settings writes and firmware messages with a one-byte
// status payload.
inline constexpr std::size_t kAcknowledgementFrame = kFrameOverhead + 1;

inline constexpr std::size_t kFirmwareChunk = 1024;

inline std::chrono::duration<double> wire_time(std::size_t bytes) {
  return std::chrono::duration<double>(static_cast<double>(bytes) / kWireBytesPerSecond);
}

// Every byte on the line for a whole update of an image of `image_size` bytes, one chunk
// in flight at a time: begin (4-byte length), the chunks, end (20-byte digest), each
// answered by an acknowledgement.
inline std::size_t firmware_update_wire_bytes(std::size_t image_size) {
  const std::size_t chunks = (image_size + kFirmwareChunk - 1) / kFirmwareChunk;
  const std::size_t begin = kFrameOverhead + 4 + kAcknowledgementFrame;
  const std::size_t data = image_size + chunks * (kFrameOverhead + kAcknowledgementFrame);
  const std::size_t end = kFrameOverhead + 20 + kAcknowledgementFrame;
  return begin + data + end;
}

}  // namespace vek::bench
