#include "device/device.hpp"

namespace vek {

void Device::set_motion_test(bool enable) {
  // No reply is awaited: while the test runs the device answers with a stream of
  // reports, which the worker routes to the motion channel rather than the reply channel.
  send_request(Message::request(ID_GUN_MOTION, {static_cast<std::uint8_t>(enable ? 1 : 0)}));
}

}  // namespace vek
