#pragma once
// The host as the unit tests need it: a simulated VEK on a pseudo-terminal and an
// AppState connected to it as after discovery and the page's "connect:" command: the Device
// is in the slot (whatever the simulated device answers) and its MotionForwarder runs, posting to a
// display-less window (a RecordingPageLink, or one of its kind that the test hands in). The
// frames the device received while connecting (the motion-test stop) and the page calls
// of the connection are forgotten. Whatever device the slot holds at the end has its
// worker stopped, before its simulated line goes.
#include <cstdint>
#include <memory>
#include <vector>

#include "commands/app_state.hpp"
#include "sim/simulated_vek.hpp"
#include "support/recording_page_link.hpp"

namespace vek::test {

// The first frame of every connection: the motion test stopped.
inline const std::vector<std::uint8_t> kMotionStopFrame{0x04, 0x00, 0x41, 0x00};

struct ConnectedDevice {
  explicit ConnectedDevice(sim::SimConfig config = {},
                           std::unique_ptr<RecordingPageLink> window = std::make_unique<RecordingPageLink>());
  ~ConnectedDevice();
  ConnectedDevice(const ConnectedDevice&) = delete;
  ConnectedDevice& operator=(const ConnectedDevice&) = delete;

  Device& device() { return *state.device; }
  // Runs a page command against the state, as the window would.
  void command(std::string_view text);

  sim::SimulatedVek sim;
  AppState state;
  std::unique_ptr<RecordingPageLink> owned_window;  // `window` below
  RecordingPageLink& window;
};

}  // namespace vek::test
