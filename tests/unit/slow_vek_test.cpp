// A VEK that sends its bytes slowly, a byte every 50 ms, and now and then one a little later
// than the port's read time-out (the device busy for a moment): every frame it sends still
// comes in whole, so its settings show, and a Save clicked 0.8 s after them is saved.
#include <gtest/gtest.h>

#include <thread>

#include "commands/page_calls.hpp"
#include "support/connected_device.hpp"
#include "support/output_capture.hpp"
#include "support/settings_json.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

const sim::SimConfig kSlowVek{.version = "VEK 2.1.0",
                              .settings = {0, 0, 1, 0},
                              .byte_interval = 50ms,
                              .slow_byte_every = 3,
                              .slow_byte_interval = 110ms};

TEST(SlowVek, ReadsAndSavesWhateverPauseItTakesBetweenTwoBytes) {
  test::DiscardedOutput quiet(DiagnosticStream::output);
  // The pauses fall on other bytes of the frames each time.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test::ConnectedDevice f(kSlowVek);
    ASSERT_TRUE(f.state.device);
    f.sim.configure([round](sim::SimConfig& config) { config.slow_byte_every = 3 + round; });
    f.command("readsettings");
    ASSERT_EQ(f.window.scripts, (Strings{page::settings(test::settings_json(1, 0)), page::version("VEK 2.1.0")}));
    f.window.scripts.clear();

    // The user's Save, 0.8 s after the settings came.
    std::this_thread::sleep_for(800ms);
    f.sim.clear_received_frames();
    f.command(test::writesettings_command(0, 0));
    EXPECT_EQ(f.window.scripts, Strings{page::settings_result(true)});
    EXPECT_EQ(f.sim.received_frames(), (std::vector<std::vector<std::uint8_t>>{{0x07, 0x00, 0x49, 0x01, 0x00, 0x00, 0x00}}));
  }
}

}  // namespace
}  // namespace vek
