#include "link/wire_lines.hpp"

#include <string>

#include "base/diagnostics.hpp"
#include "base/hex_format.hpp"

namespace vek {

void say_request_written(std::uint32_t id) {
  log_line(LineSource::wire, (is_dps_form(id) ? "Write DPS command " : "Write V4 command ") + hex2(id));
}

void say_handed_on(const Message& message) {
  if (message.id == ID_GUN_MOTION) {
    log_line(LineSource::wire, "Send gun motion message " + std::to_string(message.payload.size()) + " bytes");
  } else {
    log_line(LineSource::wire, "Send message " + std::to_string(message.length) + " bytes, " +
                                   std::to_string(message.payload.size()) + " data");
  }
}

}  // namespace vek
