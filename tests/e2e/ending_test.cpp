// However the program is ended while the motion test streams: by the window manager
// (WM_DELETE_WINDOW, as its close button sends), by the page's Close, or by a signal from a
// terminal or a session (SIGINT, SIGTERM, SIGHUP), it stops the device's test before it
// ends, so that the device does not stream into the next run. Close ends with status 0, a
// signal with 128 plus its number, as a shell reports it.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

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

// The lines without those of the reports. Reports the VEK had on the line before it heard
// the stop may still be read after the stop went out.
Lines without_reports(const Lines& lines) {
  return without(lines,
                 {"length=", "data=[41, ", "message=41 ", "Send gun motion message ", "Received gun motion message..."});
}

class WindowManagerClose : public EndToEndTest {
 protected:
  StreamingRun start_streaming() {
    StreamingRun run{add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}}), "", {}, {}};
    run.port = ports.add(run.vek.port_path());
    start({run.port}, {"--motion"});
    if (HasFailure()) return run;
    run.settings = wait_for_settings_pane(true, "settings");
    if (HasFailure()) return run;
    run.connected = settled(program().output_lines());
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
            (std::vector<Bytes>{{0x03, 0x00, 0x01},
                                {0x04, 0x00, 0x41, 0x00},
                                {0x03, 0x00, 0x01},
                                {0x03, 0x00, 0x48},
                                {0x04, 0x00, 0x41, 0x01},
                                {0x04, 0x00, 0x41, 0x00}}));
  const Lines lines = program().output_lines();
  const Lines after(lines.begin() + static_cast<long>(run.connected.size()), lines.end());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), written_request_line(0x41));
  EXPECT_EQ(without_reports(Lines(after.begin() + 1, after.end())), Lines{written_request_line(0x41)})
      << "besides the reports, the stop is all the program says after the start: " << describe(after);
}

// The window manager's close while the page's commands wait their turn behind a save the
// VEK answers late: the command thread stops before the window goes, so neither the
// queued command nor anything else reaches the VEK after the close.
TEST_F(WindowManagerClose, WhileCommandsAreQueuedSendsNothingMore) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}});
  const std::string port = ports.add(vek.port_path());
  start({port}, {"--motion"});
  ASSERT_FALSE(HasFailure());
  const WindowImage settings = wait_for_settings_pane(true, "settings");
  ASSERT_FALSE(HasFailure());
  vek.configure([](sim::SimConfig& config) { config.reply_delay = 3s; });
  const auto buttons = find_settings_buttons(settings, true);
  const std::size_t before_save = vek.received_frames().size();
  screen().click(160, buttons.save->middle());
  ASSERT_TRUE(vek.wait_for_frames(before_save + 1, 5s)) << "the save did not go out";
  // Queued behind the save, which waits its second for an answer.
  screen().click(160, buttons.test_accelerometer->middle());
  ASSERT_TRUE(program().wait_for_line("Write DPS command 49", 1s));
  // A command queued behind a wait leaves no sign anywhere until it runs: the click is given
  // time to reach the command thread's queue (should it come later, the close is only
  // earlier, and what is checked below holds all the same).
  std::this_thread::sleep_for(200ms);
  const auto frames_at_close = vek.received_frames();
  x11().request_close(screen().window());
  expect_exit_status_zero();
  EXPECT_EQ(vek.received_frames(), frames_at_close) << "a frame reached the VEK after the close";
  EXPECT_FALSE(vek.motion_running());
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

std::string signal_name(int number) { return number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP"; }

// Whether the process is vek-config by now (the namespace's shell execs into it) and has a
// handler of its own for the signal (its SigCgt mask).
bool catches(pid_t pid, int number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  bool is_the_program = false;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Name:")) is_the_program = line.find("vek-config") != std::string::npos;
    if (!line.starts_with("SigCgt:")) continue;
    return is_the_program && ((std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1);
  }
  return false;
}

class EndedBySignal : public WindowManagerClose, public testing::WithParamInterface<int> {
 protected:
  void expect_ended_by_the_signal() {
    const auto status = program().wait_for_exit(10s);
    ASSERT_TRUE(status) << "still running after " << signal_name(GetParam());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + GetParam()) << describe_status(*status);
  }
};

TEST_P(EndedBySignal, WhileTheMotionTestStreamsStopsItAsCloseDoes) {
  const StreamingRun run = start_streaming();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(run.vek.motion_running());
  ASSERT_EQ(::kill(program().pid(), GetParam()), 0);
  expect_ended_by_the_signal();
  EXPECT_FALSE(run.vek.motion_running()) << "the device still streams";
  EXPECT_EQ(run.vek.received_frames().back(), (Bytes{0x04, 0x00, 0x41, 0x00}));
  const Lines lines = without_reports(program().output_lines());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), written_request_line(0x41)) << "besides the reports, the stop is the program's last word";
}

// A signal that comes while the window is still being built ends the program as soon as
// its loop runs, the same way.
TEST_P(EndedBySignal, DuringStartUpEndsTheProgramTheSameWay) {
  launch({}, {});
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!catches(program().pid(), GetParam()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(catches(program().pid(), GetParam())) << "the program never watched " << signal_name(GetParam());
  ASSERT_EQ(::kill(program().pid(), GetParam()), 0);
  expect_ended_by_the_signal();
  EXPECT_EQ(program().standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return signal_name(info.param); });

}  // namespace
}  // namespace vek::test
