#pragma once
// Ending a connected device's worker in tests, so that no worker outlives its test and
// writes into another test's captured output.
#include <chrono>

#include "vek/device/device.hpp"

namespace vek::test {

// Sends the stop request and waits until the worker has let go of the reply channel,
// which it does after closing the port. Replies still queued are discarded. False when
// the worker did not end within the time-out.
bool stop_device_worker(Device& device, std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace vek::test
