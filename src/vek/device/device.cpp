#include "vek/device/device.hpp"

namespace vek {

Device::Device(Sender<Message> request_sender, Receiver<Message> reply_receiver,
               Receiver<Message> motion_receiver, std::string port_name)
    : motion_receiver(std::move(motion_receiver)),
      reply_receiver(std::move(reply_receiver)),
      request_sender(std::move(request_sender)),
      port_name(std::move(port_name)) {}

void Device::send_request(Message message) {
  // A worker that has gone hands the message back; it is dropped here on purpose.
  [[maybe_unused]] auto undelivered = request_sender.send(std::move(message));
}

std::optional<Message> Device::wait_reply(std::chrono::milliseconds timeout) {
  auto result = reply_receiver.recv_until(std::chrono::steady_clock::now() + timeout);
  if (auto* message = std::get_if<Message>(&result)) return std::move(*message);
  return std::nullopt;
}

}  // namespace vek
