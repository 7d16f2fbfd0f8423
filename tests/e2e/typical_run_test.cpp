// The typical run, as a user meets it: vek-config finds the VEK, connects and shows its
// version and firing mode; Save writes the mode picked from the keyboard; with the motion
// switch, Test accelerometer shows live readings for two seconds; Close ends with 0.
#include <algorithm>
#include <thread>

#include "end_to_end_test.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string report_text(std::uint64_t index) { return "ax=" + std::to_string(index % 7) + " ay=-3 az=981 #" + std::to_string(index); }

class TypicalRun : public EndToEndTest, public testing::WithParamInterface<bool> {};

TEST_P(TypicalRun, FindsConnectsShowsSavesAndCloses) {
  const bool motion = GetParam();
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}, .motion_text = report_text});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, motion ? std::vector<std::string>{"-m"} : std::vector<std::string>{}));

  // Searching, connecting and reading go by on their own, to the settings pane.
  const WindowImage settings = wait_for_settings_pane(motion, "settings");
  ASSERT_FALSE(HasFailure());
  EXPECT_GT(light_pixels(settings, 58, 76), 50) << "the version line";
  Lines expected = typical_run_lines(port, "VEK 2.1.0", 1, 0);
  EXPECT_EQ(settled(program().output_lines()), expected) << describe(program().output_lines());
  // The identification, the motion-test stop that follows it, then the version and
  // settings requests.
  EXPECT_EQ(vek.received_frames(), (std::vector<Bytes>{{0x03, 0x00, 0x01},
                                                       {0x04, 0x00, 0x41, 0x00},
                                                       {0x03, 0x00, 0x01},
                                                       {0x03, 0x00, 0x48}}));

  // The other firing mode, picked from the keyboard (the list is the page's first stop),
  // then Save.
  screen().click(160, 200);
  screen().type_key("Tab");
  screen().type_key("Up");
  const ButtonBox save = *find_settings_buttons(settings, motion).save;
  screen().click(160, save.middle());
  ASSERT_TRUE(vek.wait_for_frames(5, 10s));
  EXPECT_EQ(vek.received_frames()[4], (Bytes{0x07, 0x00, 0x49, 0x01, 0x00, 0x00, 0x00})) << "firing on press";
  const auto saved = screen().wait_for([&](const WindowImage& image) {
    return !find_settings_buttons(image, motion).save && light_pixels(image, save.top, save.bottom) > 50 &&
           warning_pixels(image, save.top, save.bottom) == 0;
  });
  ASSERT_TRUE(saved) << "no line about the save in place of Save";
  keep(*saved, "saved");
  expected.push_back(written_request_line(0x49));
  for (const auto& line : received_frame_lines(0x49, Bytes{0x00})) expected.push_back(line);
  ASSERT_TRUE(program().wait_for_line(expected.back(), 10s));

  if (motion) {
    // Test accelerometer: the start request, live readings, the stop request 2 s later.
    const auto test = find_settings_buttons(screen().capture(), true).test_accelerometer;
    ASSERT_TRUE(test);
    screen().click(160, test->middle());
    ASSERT_TRUE(vek.wait_for_frames(6, 10s));
    const auto started = Clock::now();
    EXPECT_EQ(vek.received_frames()[5], (Bytes{0x04, 0x00, 0x41, 0x01}));
    const auto live = screen().wait_for([](const WindowImage& image) { return light_pixels(image, 118, 150) > 30; }, 5s);
    ASSERT_TRUE(live) << "no reading in the page";
    keep(*live, "accelerometer-test");
    // Live: the reading keeps changing while the test runs.
    const auto changed = screen().wait_for(
        [&](const WindowImage& image) {
          for (int y = 118; y < 150; ++y) {
            for (int x = 0; x < image.width; ++x) {
              if (!(image.at(x, y) == live->at(x, y))) return true;
            }
          }
          return false;
        },
        1s);
    EXPECT_TRUE(changed) << "the reading stood still";
    ASSERT_TRUE(vek.wait_for_frames(7, 10s));
    const auto stopped = Clock::now();
    EXPECT_EQ(vek.received_frames()[6], (Bytes{0x04, 0x00, 0x41, 0x00}));
    EXPECT_GT(stopped - started, 1500ms);
    EXPECT_LT(stopped - started, 5s);

    // Every report the device sent went through the worker to the page.
    const std::uint64_t reports = vek.motion_reports_sent();
    EXPECT_GE(reports, 5u) << "reports were streamed for two seconds";
    ASSERT_TRUE(program().wait_for_line("Received gun motion message...", 10s, reports));
    std::this_thread::sleep_for(200ms);  // nothing more is on its way
    const Lines lines = settled(program().output_lines());
    ASSERT_GT(lines.size(), expected.size());
    ASSERT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected) << describe(lines);
    Lines test_lines(lines.begin() + static_cast<long>(expected.size()), lines.end());
    EXPECT_EQ(std::count(test_lines.begin(), test_lines.end(), "Received gun motion message..."),
              static_cast<long>(reports));
    // The forwarder's lines interleave with the worker's; the worker's own come in order,
    // the stop request somewhere among the reports that were on their way.
    Lines worker = without(test_lines, {"Received gun motion message..."});
    ASSERT_FALSE(worker.empty());
    EXPECT_EQ(worker.front(), written_request_line(0x41));
    worker.erase(worker.begin());
    const auto stop = std::find(worker.begin(), worker.end(), written_request_line(0x41));
    ASSERT_NE(stop, worker.end()) << describe(worker);
    const auto reports_before_stop = stop - worker.begin();
    EXPECT_TRUE(reports_before_stop > 0 && reports_before_stop % 4 == 0) << "between two reports";
    worker.erase(stop);
    Lines streamed;
    for (std::uint64_t index = 0; index < reports; ++index) {
      for (const auto& line : received_frame_lines(0x41, report_text(index))) streamed.push_back(line);
    }
    EXPECT_EQ(worker, streamed);
  } else {
    EXPECT_EQ(settled(program().output_lines()), expected) << describe(program().output_lines());
  }

  ASSERT_NO_FATAL_FAILURE(close_with_button(motion));
  EXPECT_EQ(vek.received_frames().size(), motion ? 7u : 5u) << "Close sends nothing to the device";
}

// A developer's machine with USB-serial adapters of its own: their ports are left out of the
// program's /dev, so the VEK on the test's port is found as on any machine.
class MachineSerialPorts : public EndToEndTest {};

TEST_F(MachineSerialPorts, ChangeNothing) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}});
  const std::string port = ports.add(vek.port_path());
  ASSERT_EQ(port, "/dev/ttyUSB0") << "the name a placeholder has too";
  ASSERT_NO_FATAL_FAILURE(start({port}, {}, FakeUsbSerialPorts::machine_serial_ports_commands()));
  wait_for_settings_pane(false, "settings");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(settled(program().output_lines()), typical_run_lines(port, "VEK 2.1.0", 1, 0))
      << describe(program().output_lines());
  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

INSTANTIATE_TEST_SUITE_P(MotionSwitch, TypicalRun, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithMotionSwitch" : "WithoutMotionSwitch"; });

}  // namespace
}  // namespace vek::test
