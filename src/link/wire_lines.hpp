#pragma once
// The lines the wire writes beside the frame reader's, in the one format every host keeps:
// a request written, a frame handed on.
#include <cstdint>

#include "link/message.hpp"

namespace vek {

// "Write DPS command 48", or "Write V4 command 90" for the short form.
void say_request_written(std::uint32_t id);
// "Send gun motion message 2 bytes" for a report, "Send message 7 bytes, 4 data" for a reply.
void say_handed_on(const Message& message);

}  // namespace vek
