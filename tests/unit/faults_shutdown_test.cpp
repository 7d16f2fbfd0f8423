// The end of a run while the device streams: the window closes, then the entry releases
// the AppState (the Device without a stop request) while the worker and the forwarder are
// still busy; both end, and the port is free. Without a display, and so also under
// ThreadSanitizer: the page's side is the recording stand-in, whose refusal of posts after
// closing is what the real window promises. Repeated, because what can go wrong here is a
// matter of timing.
#include <gtest/gtest.h>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "link/serial_port.hpp"
#include "sim/simulated_vek.hpp"
#include "support/eventually.hpp"
#include "support/output_capture.hpp"
#include "support/recording_page_link.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 50;

TEST(Shutdown, ReleasingEverythingWhileTheDeviceStreamsLeavesNoThreadBehind) {
  test::OutputCapture errors(DiagnosticStream::error);
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    sim::SimulatedVek sim({.motion_interval = 500us});
    std::weak_ptr<WindowPoster> handle;
    {
      test::DiscardedOutput quiet(DiagnosticStream::output);  // five frame lines per report
      auto window = std::make_unique<test::RecordingPageLink>();
      auto state = std::make_unique<AppState>();
      handle_command(*window, *state, "connect:" + sim.port_path());
      ASSERT_TRUE(state->device);
      handle = window->page_poster();
      handle_command(*window, *state, "test_accel");
      ASSERT_TRUE(test::eventually([&] { return window->pending_posts() >= 3; }));

      // As the program ends: "close", then the link, then the AppState. The released
      // Device closes its request channel, which ends the worker, which closes the motion
      // channel, which ends the forwarder.
      handle_command(*window, *state, "close");
      window.reset();
      state.reset();
      EXPECT_TRUE(test::eventually([&] { return handle.expired(); }, 5s)) << "a thread outlived its work";
    }
    // The worker closed the port on its way out.
    EXPECT_TRUE(open_serial_port(sim.port_path()));
  }
  // Nothing was left with nowhere to go.
  EXPECT_EQ(errors.lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vek
