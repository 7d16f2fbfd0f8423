/*
 * Drains the reply channel until try_recv yields no Message, then queues the request and waits
 * once, without retrying.
 */
#include "vek/device/request_reply.hpp"

#include <variant>

namespace vek {

std::optional<Message> request_reply(Device& device, Message request, std::chrono::milliseconds timeout) {
  while (std::holds_alternative<Message>(device.reply_receiver.try_recv())) {
  }
  device.send_request(std::move(request));
  return device.wait_reply(timeout);
}

}  // namespace vek
