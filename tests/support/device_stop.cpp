#include "support/device_stop.hpp"

namespace vek::test {

bool stop_device_worker(Device& device, std::chrono::milliseconds timeout) {
  device.send_request(Message::request(ID_STOP_WORKER));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto result = device.reply_receiver.recv_until(deadline);
    if (std::holds_alternative<Message>(result)) continue;
    return std::get<RecvError>(result) == RecvError::disconnected;
  }
}

}  // namespace vek::test
