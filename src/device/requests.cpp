#include "device/requests.hpp"

#include "device/identification.hpp"
#include "device/settings.hpp"

namespace vek {

bool any_reply(const Message&) { return true; }

bool is_identification(const Message& reply) { return identification_text(reply.payload).has_value(); }

// The length field is what the device claimed; the payload size is what can be indexed.
bool is_settings_block(const Message& reply) {
  return reply.length == kSettingsBlockSize + 3 && reply.payload.size() == kSettingsBlockSize;
}

}  // namespace vek
