/*
 * Creates three channels, gives the Device one end of each and keeps the others for the test.
 * Requests are read either by the responder thread or directly by take_requests, depending on
 * whether answer_each_request was called.
 */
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

HandMadeDeviceLink::~HandMadeDeviceLink() {
  // The responder uses this object's members, so it must be joined before they are destroyed; its
  // receive times out after 20 ms so that it notices the flag.
  stop_ = true;
  if (responder_.joinable()) responder_.join();
}

void HandMadeDeviceLink::answer_each_request() {
  responder_ = std::thread([this] {
    while (!stop_) {
      auto result = requests->recv_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
      auto* request = std::get_if<Message>(&result);
      if (!request) continue;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the acknowledgement, so a request whose reply has arrived is already
        // visible to take_requests.
        answered_.push_back(std::move(*request));
      }
      acknowledge(1);
    }
  });
}

void HandMadeDeviceLink::acknowledge(int n) {
  for (int i = 0; i < n; ++i) {
    if (replies->send(Message::request(0x06))) throw std::logic_error("the device is gone");
  }
}

std::vector<Message> HandMadeDeviceLink::take_requests() {
  std::vector<Message> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(answered_);
  }
  // The responder reads the channel now; draining it here would take requests that then went
  // unanswered.
  if (responder_.joinable()) return taken;
  for (;;) {
    auto result = requests->try_recv();
    if (!std::holds_alternative<Message>(result)) return taken;
    taken.push_back(std::move(std::get<Message>(result)));
  }
}

DeviceSlot HandMadeDeviceLink::take_device() {
  DeviceSlot taken = std::move(device);
  // Moving may leave the slot engaged with an emptied Device, so it is cleared.
  device.reset();
  return taken;
}

bool no_reply_queued(Device& device) { return !device.wait_reply(std::chrono::milliseconds(0)).has_value(); }

}  // namespace vek::test
