#include "device/conversations.hpp"

#include <utility>

#include "device/identification.hpp"
#include "link/link_error.hpp"

namespace vek {

namespace {

// The settings block as a settings write sends it: two bytes the host does not use, then
// the modes.
constexpr std::uint8_t kWriteBlockByte0 = 1;
constexpr std::uint8_t kWriteBlockByte1 = 0;

// A settings answer came (the device marks it with the request's identifier), but not one
// this program can read (another firmware's block, say): that is not silence, and the user
// is told so. Anything else that came (a late answer to an earlier request) is no settings
// answer at all.
Result<VekSettings> settings_from(const Result<Message>& reply, const std::optional<Message>& passed_over) {
  if (reply) return VekSettings{reply->payload[2], reply->payload[3], {}};
  if (reply.error() == LinkError::unexpected_reply && passed_over && passed_over->id == ID_GET_SETTINGS) {
    return failure(Error(LinkError::unreadable_answer,
                         "a settings answer of " + std::to_string(passed_over->payload.size()) +
                             " bytes, where a settings block has " + std::to_string(kSettingsBlockSize)));
  }
  return failure(reply.error());
}

}  // namespace

void identify(Requester& device, Then<Result<std::string>> identified) {
  // Only a VEK's version text passes, which no acknowledgement of another request is: the
  // identification needs no wait for those.
  device.ask(Message::request(ID_GET_VERSION), [identified = std::move(identified)](Result<Message> reply) {
    if (!reply) return identified(failure(reply.error()));
    identified(*identification_text(reply->payload));
  });
}

void read_settings(Requester& device, Then<Result<VekSettings>> read) {
  identify(device, [&device, read = std::move(read)](Result<std::string> identified) mutable {
    device.version = identified ? std::optional<std::string>(std::move(*identified)) : std::nullopt;
    device.ask(Message::request(ID_GET_SETTINGS), [&device, read = std::move(read)](Result<Message> reply) {
      read(settings_from(reply, device.last_passed_over()));
    });
  });
}

void write_settings(Requester& device, const VekSettings& settings, Then<Result<void>> written) {
  device.ask(Message::request(ID_SET_SETTINGS,
                              {kWriteBlockByte0, kWriteBlockByte1, settings.firing_mode, settings.wifi_mode}),
             [written = std::move(written)](Result<Message> reply) {
               if (!reply) return written(failure(reply.error()));
               written(Result<void>{});
             });
}

Message motion_test_request(bool enable) {
  return Message::request(ID_GUN_MOTION, {static_cast<std::uint8_t>(enable ? 1 : 0)});
}

}  // namespace vek
