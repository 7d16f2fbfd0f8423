#pragma once
// A Device whose channels end in the test instead of a worker: the test sees every
// request, decides every reply and plays the device's gun-motion reports.
#include <optional>
#include <vector>

#include "vek/device/channel.hpp"
#include "vek/device/device.hpp"
#include "vek/device/message.hpp"

namespace vek::test {

struct HandMadeDeviceLink {
  HandMadeDeviceLink();

  // Queues n replies, so that the next n waits for a reply end at once.
  void acknowledge(int n);
  // The requests queued so far, taken off the request channel.
  std::vector<Message> take_requests();
  // Moves the Device out (for an AppState), leaving this link without one.
  DeviceSlot take_device();

  // The worker's ends; reset one to play a worker that released it.
  std::optional<Receiver<Message>> requests;
  std::optional<Sender<Message>> replies;
  std::optional<Sender<Message>> motion;
  DeviceSlot device;
};

// True when the device has taken every reply queued for it (takes one if not).
bool no_reply_queued(Device& device);

}  // namespace vek::test
