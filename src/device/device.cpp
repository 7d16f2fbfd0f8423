#include "device/device.hpp"

#include <atomic>
#include <utility>
#include <variant>

#include "device/identification.hpp"
#include "link/link_error.hpp"

namespace vek {

namespace {
std::atomic<std::uint64_t> next_link_id{1};
}  // namespace

Device::Device(Sender<Message> request_sender, Receiver<Message> reply_receiver, Receiver<Message> motion_receiver,
               std::string port_name)
    : motion_receiver_(std::move(motion_receiver)),
      reply_receiver_(std::move(reply_receiver)),
      request_sender_(std::move(request_sender)),
      link_id_(next_link_id++),
      port_name(std::move(port_name)) {}

void Device::send_request(Message message) {
  // A worker that has gone hands the message back; it is dropped here on purpose.
  [[maybe_unused]] auto undelivered = request_sender_.send(std::move(message));
}

std::optional<Message> Device::wait_reply(std::chrono::milliseconds timeout) {
  auto result = reply_receiver_.recv_until(std::chrono::steady_clock::now() + timeout);
  if (auto* message = std::get_if<Message>(&result)) return std::move(*message);
  return std::nullopt;
}

Result<Message> Device::request(Message message, std::chrono::milliseconds timeout) {
  while (std::holds_alternative<Message>(reply_receiver_.try_recv())) {
  }
  send_request(std::move(message));
  auto result = reply_receiver_.recv_until(std::chrono::steady_clock::now() + timeout);
  if (auto* reply = std::get_if<Message>(&result)) return std::move(*reply);
  return failure(std::get<RecvError>(result) == RecvError::disconnected ? LinkError::link_closed
                                                                        : LinkError::no_reply);
}

Result<std::string> Device::identify() {
  auto reply = request(Message::request(ID_GET_VERSION), kIdentificationTimeout);
  if (!reply) return failure(reply.error());
  if (auto text = identification_text(reply->payload)) return std::move(*text);
  return failure(LinkError::unexpected_reply);
}

std::optional<Receiver<Message>> Device::take_motion_receiver() {
  return std::exchange(motion_receiver_, std::nullopt);
}

void Device::put_back_motion_receiver(Receiver<Message> receiver) { motion_receiver_.emplace(std::move(receiver)); }

bool Device::link_closed() const { return reply_receiver_.disconnected(); }

bool Device::wait_link_closed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto result = reply_receiver_.recv_until(deadline);
    if (std::holds_alternative<Message>(result)) continue;
    return std::get<RecvError>(result) == RecvError::disconnected;
  }
}

}  // namespace vek
