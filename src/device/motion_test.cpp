#include "device/device.hpp"

namespace vek {

bool Device::set_motion_test(bool enable) {
  // No reply is awaited: while the test runs the device answers with a stream of
  // reports, which the worker routes to the motion channel rather than the reply channel.
  return send_request(motion_test_request(enable));
}

void Device::stop_motion_test_at_exit() { queue(motion_test_request(false), true); }

}  // namespace vek
