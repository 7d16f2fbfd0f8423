// The VEK unplugged while the settings show: Save reports the failure, the program keeps
// answering without spinning on the dead port, and Close still ends it with status 0.
#include <algorithm>
#include <thread>

#include "end_to_end_test.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Unplugged : public EndToEndTest {};

TEST_F(Unplugged, SaveReportsTheFailureAndTheProgramStaysResponsive) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {}));
  const WindowImage settings = wait_for_settings_pane(false, "settings");
  ASSERT_FALSE(HasFailure());
  const Lines connected = program().output_lines();
  ASSERT_EQ(connected, typical_run_lines(port, "VEK 2.1.0", 1, 0)) << describe(connected);

  const auto unplugged_at = Clock::now();
  vek.unplug();
  const std::string read_error = "Error reading header: Input/output error";
  ASSERT_TRUE(program().wait_for_line(read_error, 10s));

  // The worker keeps failing to read; it must wait between tries, not spin.
  const auto before = program().processor_time();
  std::this_thread::sleep_for(3s);
  const auto used = program().processor_time() - before;
  EXPECT_LT(used, 600ms) << "processor time over 3 s with the device gone";

  const ButtonBox save = *find_settings_buttons(settings, false).save;
  screen().click(160, save.middle());
  const auto failed = screen().wait_for([&](const WindowImage& image) {
    return !find_settings_buttons(image, false).save && warning_pixels(image, save.top - 30, save.bottom) > 50;
  });
  ASSERT_TRUE(failed) << "no failure shown in place of Save";
  keep(*failed, "save-failed");
  // The page goes on: Save comes back for another try.
  const auto back = screen().wait_for([](const WindowImage& image) { return find_settings_buttons(image, false).save.has_value(); }, 10s);
  ASSERT_TRUE(back) << "Save did not come back";
  keep(*back, "save-back");

  // After the settings: the request went out once, nothing came back, and the read error
  // is written at the worker's pace (ten a second at most), not in a busy loop.
  const Lines lines = program().output_lines();
  const Lines after(lines.begin() + static_cast<long>(connected.size()), lines.end());
  EXPECT_EQ(std::count(after.begin(), after.end(), written_request_line(0x49)), 1);
  EXPECT_TRUE(without(after, {read_error, written_request_line(0x49)}).empty()) << describe(after);
  const auto seconds = std::chrono::duration<double>(Clock::now() - unplugged_at).count();
  EXPECT_LE(static_cast<double>(std::count(after.begin(), after.end(), read_error)), seconds * 11 + 5);

  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

}  // namespace
}  // namespace vek::test
