#include "support/connected_device.hpp"

#include <gtest/gtest.h>

#include "commands/command.hpp"
#include "support/device_stop.hpp"

namespace vek::test {

ConnectedDevice::ConnectedDevice(sim::SimConfig config, std::unique_ptr<RecordingPageLink> window_to_use)
    : sim(std::move(config)), owned_window(std::move(window_to_use)), window(*owned_window) {
  // As discovery leaves a VEK it kept: the Device in the slot, told to stop a motion test
  // left running; then the page's "connect:", which finds it there.
  if (Device::connect(state.device, sim.port_path()) && state.device) state.device->stop_motion_left_running();
  command("connect:" + sim.port_path());
  window.scripts.clear();
  if (!state.device) {
    ADD_FAILURE() << "the simulated device's port did not open";
    return;
  }
  // Every connection opens with the motion-test stop; the tests look at what follows.
  if (!sim.wait_for_frames(1, std::chrono::seconds(5)) || sim.received_frames().front() != kMotionStopFrame) {
    ADD_FAILURE() << "the connection did not open with the motion-test stop";
  }
  sim.clear_received_frames();
}

ConnectedDevice::~ConnectedDevice() {
  if (state.device) {
    EXPECT_TRUE(stop_device_worker(*state.device));
  }
}

void ConnectedDevice::command(std::string_view text) { handle_command(window, state, text); }

}  // namespace vek::test
