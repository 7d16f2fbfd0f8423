/*
 * Builds requests and converts messages to and from wire frames; encoding picks between two length
 * forms, while decoding takes a length already read.
 */
#include "link/message.hpp"

#include <cassert>

namespace vek {

Message Message::request(std::uint32_t id, std::vector<std::uint8_t> payload) {
  Message message;
  // Taken before the move below empties the payload.
  message.length = payload.size() + 3;
  message.payload = std::move(payload);
  message.id = id;
  return message;
}

bool is_dps_form(std::uint32_t id) { return (id & 0x80u) == 0; }

std::vector<std::uint8_t> encode_frame(const Message& message) {
  const auto id_byte = static_cast<std::uint8_t>(message.id & 0xFFu);
  std::vector<std::uint8_t> frame;
  frame.reserve(message.payload.size() + 3);
  if (is_dps_form(message.id)) {
    // Low byte first: 1027 (0x0403) goes out as 03 04.
    frame.push_back(static_cast<std::uint8_t>(message.length & 0xFFu));
    frame.push_back(static_cast<std::uint8_t>((message.length >> 8) & 0xFFu));
  } else {
    // One length byte fewer, so the count drops by one: id 0x80 without payload goes out as 02 80.
    frame.push_back(static_cast<std::uint8_t>((message.length - 1) & 0xFFu));
  }
  frame.push_back(id_byte);
  frame.insert(frame.end(), message.payload.begin(), message.payload.end());
  return frame;
}

Message decode_frame(std::uint16_t frame_length, std::span<const std::uint8_t> body) {
  // FrameReader::fits turns away lengths below 3, so body[0] exists.
  assert(frame_length >= 3 && body.size() == static_cast<std::size_t>(frame_length) - 2);
  Message message;
  message.id = body[0];
  message.payload.assign(body.begin() + 1, body.end());
  message.length = frame_length;
  return message;
}

}  // namespace vek
