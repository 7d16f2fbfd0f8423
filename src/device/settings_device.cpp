// Reading and writing the device's settings block.
#include <string>

#include "device/device.hpp"
#include "link/link_error.hpp"

namespace vek {

namespace {
// The settings block travels as 4 bytes: two bytes the host does not use, then the modes.
constexpr std::size_t kSettingsBlockSize = 4;
constexpr std::uint8_t kWriteBlockByte0 = 1;
constexpr std::uint8_t kWriteBlockByte1 = 0;
}  // namespace

Result<VekSettings> Device::read_settings() {
  // Replaced every time, so that a failed read never leaves an earlier device's text.
  auto identified = identify();
  version = identified ? std::optional<std::string>(std::move(*identified)) : std::nullopt;

  // Asked whatever became of the version.
  auto reply = request(Message::request(ID_GET_SETTINGS));
  if (!reply) {
    // A settings answer came (the device marks it with the request's identifier), but not
    // one this program can read (another firmware's block, say): that is not silence, and
    // the user is told so. Anything else that came (a late answer to an earlier request)
    // is no settings answer at all.
    const std::optional<Message>& passed_over = last_passed_over();
    if (reply.error() == LinkError::unexpected_reply && passed_over && passed_over->id == ID_GET_SETTINGS) {
      return failure(Error(LinkError::unreadable_answer,
                           "a settings answer of " + std::to_string(passed_over->payload.size()) +
                               " bytes, where a settings block has " + std::to_string(kSettingsBlockSize)));
    }
    return failure(reply.error());
  }
  return VekSettings{reply->payload[2], reply->payload[3], {}};
}

Result<void> Device::write_settings(VekSettings settings) {
  // The name stays on the host: the device has no room for it.
  Message message = Message::request(
      ID_SET_SETTINGS, {kWriteBlockByte0, kWriteBlockByte1, settings.firing_mode, settings.wifi_mode});
  auto reply = request(std::move(message));
  if (!reply) return failure(reply.error());
  return {};
}

}  // namespace vek
