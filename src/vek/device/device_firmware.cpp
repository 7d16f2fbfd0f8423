#include <cstdint>
#include <vector>

#include "main/diagnostics.hpp"
#include "vek/device/device.hpp"
#include "vek/device/hex_format.hpp"

namespace vek {

// The device's replies to the firmware messages carry nothing the host acts on; each
// wait only paces the update to one message in flight.

void Device::firmware_begin(std::uint32_t image_length) {
  send_request(Message::request(ID_FIRMWARE_BEGIN, {
                                                       static_cast<std::uint8_t>(image_length & 0xFFu),
                                                       static_cast<std::uint8_t>((image_length >> 8) & 0xFFu),
                                                       static_cast<std::uint8_t>((image_length >> 16) & 0xFFu),
                                                       static_cast<std::uint8_t>((image_length >> 24) & 0xFFu),
                                                   }));
  [[maybe_unused]] auto reply = wait_reply(kFirmwareReplyTimeout);
  firmware_digest.reset();
}

void Device::firmware_write(std::span<const std::uint8_t> chunk) {
  send_request(Message::request(ID_FIRMWARE_DATA, std::vector<std::uint8_t>(chunk.begin(), chunk.end())));
  [[maybe_unused]] auto reply = wait_reply(kFirmwareReplyTimeout);
  // Fed whether or not the device answered: the digest covers what was sent.
  firmware_digest.update(chunk);
}

void Device::firmware_end() {
  const Sha1Digest digest = firmware_digest.digest();
  log_line("end_firmware checksum=" + byte_list(digest));
  send_request(Message::request(ID_FIRMWARE_END, std::vector<std::uint8_t>(digest.begin(), digest.end())));
  [[maybe_unused]] auto reply = wait_reply(kFirmwareReplyTimeout);
}

}  // namespace vek
