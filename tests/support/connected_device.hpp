#pragma once
// A simulated VEK on a pseudo-terminal and an AppState connected to it through the
// page's "connect:" command, as after discovery and connecting: the Device is in the
// slot and its MotionForwarder runs, posting to a display-less window. The frames the
// device received while connecting (the motion-test stop) are forgotten. The worker is
// stopped when the fixture goes, before its simulated line.
#include <cstdint>
#include <vector>

#include "commands/app_state.hpp"
#include "sim/simulated_vek.hpp"
#include "support/recording_window.hpp"

namespace vek::test {

// The first frame of every connection: the motion test stopped.
inline const std::vector<std::uint8_t> kMotionStopFrame{0x04, 0x00, 0x41, 0x00};

struct ConnectedDevice {
  explicit ConnectedDevice(sim::SimConfig config = {});
  ~ConnectedDevice();
  ConnectedDevice(const ConnectedDevice&) = delete;
  ConnectedDevice& operator=(const ConnectedDevice&) = delete;

  Device& device() { return *state.device; }
  // Runs a page command against the state, as the window would.
  void command(std::string_view text);

  sim::SimulatedVek sim;
  AppState state;
  RecordingWindow window;  // the scripts of the connect command are cleared
};

}  // namespace vek::test
