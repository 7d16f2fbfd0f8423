#pragma once
// The real page in a real window, connected to a simulated VEK the way the page connects
// after discovery: the test names the device's port to the page ("discover" goes
// unanswered, so the machine's own serial ports stay untouched), the host answers every
// other command, and the fixture is ready once the page shows the device's settings (a
// silent device's page goes on reading them). The worker is stopped when the fixture goes.
#include <functional>
#include <string_view>

#include "commands/app_state.hpp"
#include "sim/simulated_vek.hpp"
#include "support/page_harness.hpp"

namespace vek::test {

struct ConnectedPage {
  explicit ConnectedPage(sim::SimConfig config = {});
  ~ConnectedPage();
  ConnectedPage(const ConnectedPage&) = delete;
  ConnectedPage& operator=(const ConnectedPage&) = delete;

  sim::SimulatedVek sim;
  AppState state;
  // Runs between the page's sending of a command and the host's handling of it.
  std::function<void(std::string_view)> before_command;
  PageHarness page;  // last: its first commands reach the members above
};

}  // namespace vek::test
