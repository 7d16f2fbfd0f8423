#pragma once
// Ending a connected device's worker in tests, so that no worker outlives its test and
// writes into another test's captured output.
#include <gtest/gtest.h>

#include <chrono>

#include "device/device.hpp"

namespace vek::test {

// Sends the stop request and waits until the worker has let go of its channels, which it
// does after closing the port. False when the worker did not end within the time-out.
bool stop_device_worker(Device& device, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Stops the worker of whatever device the slot holds when the guard goes, however the
// test ends. Declared after the simulated device, so that the worker has ended before
// its line goes away.
struct StopWorkerAtEnd {
  DeviceSlot& slot;
  ~StopWorkerAtEnd() {
    if (slot) {
      EXPECT_TRUE(stop_device_worker(*slot)) << "the worker did not end";
    }
  }
};

}  // namespace vek::test
