// The firmware messages. Each goes through Device::request, so that a late or unasked
// reply left on the reply channel can never stand in for this message's answer and let
// the next chunk go out while this one is still in flight.
#include <cstdint>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/hex_format.hpp"
#include "device/device.hpp"

namespace vek {

void Device::firmware_begin(std::uint32_t image_length) {
  [[maybe_unused]] auto reply =
      request(Message::request(ID_FIRMWARE_BEGIN,
                               {
                                   static_cast<std::uint8_t>(image_length & 0xFFu),
                                   static_cast<std::uint8_t>((image_length >> 8) & 0xFFu),
                                   static_cast<std::uint8_t>((image_length >> 16) & 0xFFu),
                                   static_cast<std::uint8_t>((image_length >> 24) & 0xFFu),
                               }));
  firmware_digest.reset();
}

void Device::firmware_write(std::span<const std::uint8_t> chunk) {
  [[maybe_unused]] auto reply =
      request(Message::request(ID_FIRMWARE_DATA, std::vector<std::uint8_t>(chunk.begin(), chunk.end())));
  // Fed whether or not the device answered: the digest covers what was sent.
  firmware_digest.update(chunk);
}

void Device::firmware_end() {
  const Sha1Digest digest = firmware_digest.digest();
  log_line("end_firmware checksum=" + byte_list(digest));
  [[maybe_unused]] auto reply =
      request(Message::request(ID_FIRMWARE_END, std::vector<std::uint8_t>(digest.begin(), digest.end())));
}

}  // namespace vek
