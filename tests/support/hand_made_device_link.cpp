#include "support/hand_made_device_link.hpp"

#include <stdexcept>
#include <variant>

namespace vek::test {

HandMadeDeviceLink::HandMadeDeviceLink() {
  auto [request_sender, request_receiver] = make_channel<Message>();
  auto [reply_sender, reply_receiver] = make_channel<Message>();
  auto [motion_sender, motion_receiver] = make_channel<Message>();
  requests.emplace(std::move(request_receiver));
  replies.emplace(std::move(reply_sender));
  motion.emplace(std::move(motion_sender));
  device.emplace(std::move(request_sender), std::move(reply_receiver), std::move(motion_receiver), "hand-made");
}

void HandMadeDeviceLink::acknowledge(int n) {
  for (int i = 0; i < n; ++i) {
    if (replies->send(Message::request(0x06))) throw std::logic_error("the device is gone");
  }
}

std::vector<Message> HandMadeDeviceLink::take_requests() {
  std::vector<Message> taken;
  for (;;) {
    auto result = requests->try_recv();
    if (!std::holds_alternative<Message>(result)) return taken;
    taken.push_back(std::move(std::get<Message>(result)));
  }
}

DeviceSlot HandMadeDeviceLink::take_device() {
  DeviceSlot taken = std::move(device);
  device.reset();
  return taken;
}

bool no_reply_queued(Device& device) { return std::holds_alternative<RecvError>(device.reply_receiver.try_recv()); }

}  // namespace vek::test
