#pragma once
// A Device whose channels end in the test instead of a worker: the test sees every
// request, decides every reply and plays the device's gun-motion reports.
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "device/device.hpp"
#include "link/channel.hpp"
#include "link/message.hpp"

namespace vek::test {

struct HandMadeDeviceLink {
  HandMadeDeviceLink();
  ~HandMadeDeviceLink();
  HandMadeDeviceLink(const HandMadeDeviceLink&) = delete;
  HandMadeDeviceLink& operator=(const HandMadeDeviceLink&) = delete;

  // Queues n replies now. A request drops replies that were waiting before it was sent,
  // so these answer only a request that is already waiting.
  void acknowledge(int n);
  // From now on, a device that answers each request as it arrives.
  void answer_each_request();
  // The requests sent so far, oldest first (those answered included).
  std::vector<Message> take_requests();
  // Moves the Device out (for an AppState), leaving this link without one.
  DeviceSlot take_device();

  // The worker's ends; reset one to play a worker that released it.
  std::optional<Receiver<Message>> requests;
  std::optional<Sender<Message>> replies;
  std::optional<Sender<Message>> motion;
  DeviceSlot device;

 private:
  std::mutex mutex_;
  std::vector<Message> answered_;
  std::atomic<bool> stop_{false};
  std::thread responder_;
};

// True when the device has taken every reply queued for it (takes one if not).
bool no_reply_queued(Device& device);

}  // namespace vek::test
