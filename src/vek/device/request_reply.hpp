#pragma once
#include <chrono>
#include <optional>

#include "vek/device/device.hpp"

namespace vek {

// One device request answered by the next message from the device. Messages that were
// already waiting on the reply channel arrived before the request was sent, so they
// cannot answer it: a reply that came too late for an earlier request, or something the
// device sent unasked. They are discarded first, so that a stale message is never taken
// as the acknowledgement or the data of this request.
std::optional<Message> request_reply(Device& device, Message request, std::chrono::milliseconds timeout);

}  // namespace vek
