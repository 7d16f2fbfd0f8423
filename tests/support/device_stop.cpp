/*
 * Queues the worker's stop message, then blocks until its link closes or time runs out.
 */
#include "support/device_stop.hpp"


namespace vek::test {

bool stop_device_worker(Device& device, std::chrono::milliseconds timeout) {
  device.send_request(Message::request(ID_STOP_WORKER));
  return device.wait_link_closed(timeout);
}

}  // namespace vek::test
