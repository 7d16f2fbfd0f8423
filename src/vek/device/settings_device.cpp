// Reading and writing the device's settings block.
#include "vek/device/device.hpp"
#include "vek/device/identification.hpp"
#include "vek/device/request_reply.hpp"

namespace vek {

namespace {
// The settings block travels as 4 bytes: two bytes the host does not use, then the modes.
constexpr std::size_t kSettingsBlockSize = 4;
constexpr std::uint8_t kWriteBlockByte0 = 1;
constexpr std::uint8_t kWriteBlockByte1 = 0;
}  // namespace

std::optional<VekSettings> Device::read_settings() {
  const std::optional<Message> version_reply =
      request_reply(*this, Message::request(ID_GET_VERSION), kReplyTimeout);
  // Replaced every time, so that a failed read never leaves an earlier device's text.
  version = version_reply ? identification_text(version_reply->payload) : std::nullopt;

  const std::optional<Message> settings_reply =
      request_reply(*this, Message::request(ID_GET_SETTINGS), kReplyTimeout);
  if (!settings_reply) return std::nullopt;
  // The length field is what the device claimed; the payload size is what we can index.
  if (settings_reply->length != kSettingsBlockSize + 3 || settings_reply->payload.size() != kSettingsBlockSize) {
    return std::nullopt;
  }
  return VekSettings{settings_reply->payload[2], settings_reply->payload[3], {}};
}

bool Device::write_settings(VekSettings settings) {
  // The name stays on the host: the device has no room for it.
  Message request = Message::request(
      ID_SET_SETTINGS, {kWriteBlockByte0, kWriteBlockByte1, settings.firing_mode, settings.wifi_mode});
  // The device's acknowledgement has no fixed form: any answer counts.
  return request_reply(*this, std::move(request), kReplyTimeout).has_value();
}

}  // namespace vek
