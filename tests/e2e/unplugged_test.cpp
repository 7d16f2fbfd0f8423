// The VEK unplugged while the settings show, and plugged in again: the unmodified
// vek-config goes back to searching at once (one line, then quiet), finds the VEK under
// the new name the kernel gives it, shows its settings, and its accelerometer test
// streams. A VEK that is there but cannot be reached is named in the window.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include "end_to_end_test.hpp"
#include "support/port_holder.hpp"
#include "text/sentences.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Unplugged : public EndToEndTest {};

// The rows of the connecting pane below its status line, where the sentence goes.
constexpr int kNoticeTop = 290;
constexpr int kNoticeBottom = 380;

TEST_F(Unplugged, TheWindowSearchesAgainAndFindsTheVekUnderItsNewName) {
  sim::SimulatedVek& first = add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}});
  const std::string first_port = ports.add(first.port_path());
  ASSERT_NO_FATAL_FAILURE(start({first_port}, {"--motion"}));
  wait_for_settings_pane(true, "settings");
  ASSERT_FALSE(HasFailure());

  // Pulled out: the port fails and the kernel takes its node away.
  first.unplug();
  std::string failure;
  ASSERT_TRUE(program().run_in_namespace(ports.unplug_commands(first_port), &failure)) << failure;
  ASSERT_TRUE(program().wait_for_line("Device on " + first_port + " is gone", 10s));
  const auto searching = screen().wait_for(shows_status_pane, 10s);
  ASSERT_TRUE(searching) << "the settings pane stayed";
  keep(*searching, "disconnected");

  // Quiet while it is gone: one read error, then only the searches' "port=-".
  const auto before = program().processor_time();
  std::this_thread::sleep_for(3s);
  const auto used = program().processor_time() - before;
  EXPECT_LT(used, 300ms) << "processor time over 3 s with the device gone";
  const Lines gone = program().output_lines();
  EXPECT_EQ(std::count(gone.begin(), gone.end(), "Error reading header: Input/output error"), 1);
  const auto went = std::find(gone.begin(), gone.end(), "Device on " + first_port + " is gone");
  ASSERT_NE(went, gone.end());
  EXPECT_TRUE(std::all_of(went + 1, gone.end(), [](const std::string& line) { return line == "port=-"; }))
      << describe(gone);
  EXPECT_GE(std::count(went, gone.end(), "port=-"), 4);

  // Back, but the old name is taken in the kernel's eyes: it comes as ttyUSB1.
  sim::SimulatedVek& second = add_device({.version = "VEK 2.1.1", .settings = {0, 0, 0, 0}});
  const std::string second_port = ports.add(second.port_path());
  ASSERT_NE(second_port, first_port);
  ASSERT_TRUE(program().run_in_namespace(ports.plug_in_commands({second_port}), &failure)) << failure;
  const WindowImage settings = wait_for_settings_pane(true, "settings-again");
  ASSERT_FALSE(HasFailure());
  const Lines lines = settled(program().output_lines());
  const auto found = std::find(lines.begin(), lines.end(), "USB serial device on " + second_port);
  ASSERT_NE(found, lines.end()) << describe(lines);
  EXPECT_EQ(Lines(found, lines.end()), typical_run_lines(second_port, "VEK 2.1.1", 0, 0)) << describe(lines);

  // The new device's accelerometer test streams into the window.
  second.configure([](sim::SimConfig& config) { config.motion_interval = 20ms; });
  const ButtonBox test = *find_settings_buttons(settings, true).test_accelerometer;
  screen().click(160, test.middle());
  EXPECT_TRUE(program().wait_for_line("Received gun motion message...", 10s, 10));

  ASSERT_NO_FATAL_FAILURE(close_with_button(true));
}

// Held as most programs hold a port: open, at a speed of its own, without a lock.
TEST_F(Unplugged, APortThatAnotherProgramHoldsIsNamedInTheWindow) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0"});
  const std::string port = ports.add(vek.port_path());
  auto holder = std::make_unique<PortHolder>(vek.port_path(), HoldOptions{.lock = false, .speed = "9600"});
  ASSERT_NO_FATAL_FAILURE(start({port}, {}));

  const auto named = screen().wait_for([](const WindowImage& image) {
    return shows_status_pane(image) && notice_pixels(image, kNoticeTop, kNoticeBottom) > 50;
  });
  ASSERT_TRUE(named) << "no sentence about the port";
  keep(*named, "busy");
  // Seen held before any open: named with its program, and not opened at all.
  const std::string held = sentence(Sentence::port_in_use_by, {{"port", port}, {"program", PortHolder::kProgram}});
  EXPECT_NE(program().standard_error().find(held + "\n"), std::string::npos) << program().standard_error();
  EXPECT_EQ(vek.received_frames(), std::vector<Bytes>{}) << "the held port was written to";
  EXPECT_EQ(holder->speed(), "9600") << "the held port's line was set";

  // The other program lets go: the VEK opens, and the sentence goes with the pane.
  holder.reset();
  wait_for_settings_pane(false, "settings");
  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

TEST_F(Unplugged, AVekOnTheBusWithoutASerialPortIsNamedInTheWindow) {
  ASSERT_NO_FATAL_FAILURE(start({}, {}));
  ASSERT_TRUE(program().wait_for_line("port=-", 30s));
  EXPECT_TRUE(screen().wait_for([](const WindowImage& image) {
    return shows_status_pane(image) && notice_pixels(image, kNoticeTop, kNoticeBottom) == 0;
  }));

  std::string failure;
  ASSERT_TRUE(program().run_in_namespace(ports.usb_device_without_port_commands(), &failure)) << failure;
  const auto named = screen().wait_for([](const WindowImage& image) {
    return shows_status_pane(image) && notice_pixels(image, kNoticeTop, kNoticeBottom) > 50;
  });
  ASSERT_TRUE(named) << "no sentence about the missing serial port";
  keep(*named, "no-serial-port");
}

// Started with sudo (as root, SUDO_USER set), which leaves the display behind: after the fixed line, one that says no root is needed and names the group
// that owns the VEK's port, as the window's sentence would.
TEST_F(Unplugged, StartedWithSudoWithoutADisplayNamesTheGroupThatOwnsThePort) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0"});
  const std::string port = ports.add(vek.port_path());
  struct stat terminal {};
  ASSERT_EQ(::stat(vek.port_path().c_str(), &terminal), 0);
  const group* owner = ::getgrgid(terminal.st_gid);
  ASSERT_NE(owner, nullptr);
  const std::string group = owner->gr_name;

  launch({port}, {}, "unset DISPLAY WAYLAND_DISPLAY; export SUDO_USER=vekuser");
  const auto status = program().wait_for_exit(30s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << describe_status(*status);
  EXPECT_EQ(program().standard_error(),
            "called `Result::unwrap()` on an `Err` value: cannot open display: DISPLAY is not set\n" +
                sentence(Sentence::needs_no_root, {{"user", "vekuser"}}) + " " +
                sentence(Sentence::udev_rule, {{"user", "vekuser"}, {"group", group}}) + "\n");
}

}  // namespace
}  // namespace vek::test
