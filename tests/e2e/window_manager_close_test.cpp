// The window closed while the accelerometer test streams, by the window manager
// (WM_DELETE_WINDOW, as its close button sends) or by the page's Close: the program
// stops the device's test before it ends with status 0, so that the device does not
// stream into the next run.
#include "end_to_end_test.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

// A run of the program with --motion on one VEK, its accelerometer test streaming.
struct StreamingRun {
  sim::SimulatedVek& vek;
  std::string port;
  WindowImage settings;  // the settings pane, for its buttons
  Lines connected;       // the output up to the settings pane
};

class WindowManagerClose : public EndToEndTest {
 protected:
  StreamingRun start_streaming() {
    StreamingRun run{add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}}), "", {}, {}};
    run.port = ports.add(run.vek.port_path());
    start({run.port}, {"--motion"});
    if (HasFailure()) return run;
    run.settings = wait_for_settings_pane(true, "settings");
    if (HasFailure()) return run;
    run.connected = program().output_lines();
    screen().click(160, find_settings_buttons(run.settings, true).test_accelerometer->middle());
    EXPECT_TRUE(program().wait_for_line("Received gun motion message...", 10s, 3));
    return run;
  }
};

TEST_F(WindowManagerClose, WhileTheMotionTestStreamsEndsWithStatusZero) {
  const StreamingRun run = start_streaming();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(run.connected, typical_run_lines(run.port, "VEK 2.1.0", 1, 0)) << describe(run.connected);
  const auto live = screen().wait_for([](const WindowImage& image) { return light_pixels(image, 118, 150) > 30; }, 5s);
  ASSERT_TRUE(live);
  keep(*live, "streaming");

  x11().request_close(screen().window());
  expect_exit_status_zero();

  // The stop reached the device before the program was gone.
  EXPECT_FALSE(run.vek.motion_running()) << "the device still streams";
  EXPECT_EQ(run.vek.received_frames(),
            (std::vector<Bytes>{{0x04, 0x00, 0x41, 0x00},
                                {0x03, 0x00, 0x01},
                                {0x03, 0x00, 0x01},
                                {0x03, 0x00, 0x48},
                                {0x04, 0x00, 0x41, 0x01},
                                {0x04, 0x00, 0x41, 0x00}}));
  const Lines lines = program().output_lines();
  const Lines after(lines.begin() + static_cast<long>(run.connected.size()), lines.end());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), written_request_line(0x41));
  EXPECT_EQ(after.back(), written_request_line(0x41)) << "the stop is the program's last word";
  EXPECT_TRUE(without(Lines(after.begin() + 1, after.end() - 1),
                      {"length=", "data=[41, ", "message=41 ", "Send gun motion message ", "Received gun motion message..."})
                  .empty())
      << describe(after);
}

TEST_F(WindowManagerClose, ThePagesCloseDuringTheMotionTestStopsTheDeviceToo) {
  const StreamingRun run = start_streaming();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(run.vek.motion_running());
  screen().click(160, find_settings_buttons(run.settings, true).close->middle());
  expect_exit_status_zero();
  EXPECT_FALSE(run.vek.motion_running()) << "the device still streams";
  EXPECT_EQ(run.vek.received_frames().back(), (Bytes{0x04, 0x00, 0x41, 0x00}));
}

}  // namespace
}  // namespace vek::test
