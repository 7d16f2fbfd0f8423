// The VEK unplugged in the middle of the work: a settings read, a firmware update, a
// motion test. The host must not spin on the dead line (the process's processor time
// stays a small share of the time passed), every request must end by its deadline, and
// what arrived before the line went is passed on whole and in order.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "sim/simulated_vek.hpp"
#include "support/connected_device.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/firmware_images.hpp"
#include "support/output_capture.hpp"
#include "support/process_usage.hpp"
#include "support/recording_window.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// A thread that spins takes a whole core, a share of 1; waiting threads take next to none.
constexpr double kMostCpuShare = 0.2;
constexpr std::string_view kLineGone = "Error reading header: Input/output error";

using Connected = test::ConnectedDevice;

TEST(Unplugged, DuringASettingsReadTheReadEndsByItsDeadlinesWithoutSpinning) {
  Connected link({.reply_delay = 400ms});
  ASSERT_TRUE(link.state.device);
  test::OutputCapture output(DiagnosticStream::output);
  // Pulled out while the host waits for the version reply.
  std::thread unplug([&] {
    if (link.sim.wait_for_frames(1, 5s)) link.sim.unplug();
  });

  Clock::duration took{};
  const double share = test::cpu_share_during([&] {
    const auto started = Clock::now();
    handle_command(link.window, link.state, "readsettings");
    took = Clock::now() - started;
  });
  unplug.join();

  EXPECT_LT(took, 2s + 3s) << "two requests, one second each";
  EXPECT_LT(share, kMostCpuShare);
  EXPECT_TRUE(link.window.scripts.empty()) << "nothing to tell the page";
  EXPECT_FALSE(link.state.device->version);
  // The lost line is reported about once per read time-out, not as fast as it fails.
  const std::size_t reports = output.count(kLineGone);
  EXPECT_GE(reports, 1u);
  const double most_reports = 1.5 * std::chrono::duration<double>(took).count() / 0.1 + 5;
  EXPECT_LE(static_cast<double>(reports), most_reports);
}

TEST(Unplugged, DuringAFirmwareUpdateTheChunkEndsByItsDeadlineWithoutSpinning) {
  test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek_test.bin", 8 * 1024);
  Connected link;
  ASSERT_TRUE(link.state.device);
  test::OutputCapture output(DiagnosticStream::output);

  for (const char* command : {"firmware_start_update", "firmware_next", "firmware_next", "firmware_next"}) {
    handle_command(link.window, link.state, command);
  }
  ASSERT_EQ(link.window.scripts.back(), "vek.firmware_progress(3072, 8192, null)");
  ASSERT_TRUE(link.sim.wait_for_frames(4, 1s));
  EXPECT_EQ(link.sim.firmware().image.size(), 3072u);
  link.sim.unplug();

  Clock::duration took{};
  const double share = test::cpu_share_during([&] {
    const auto started = Clock::now();
    handle_command(link.window, link.state, "firmware_next");
    took = Clock::now() - started;
  });
  EXPECT_LT(took, 10s + 5s) << "a firmware request waits ten seconds at most";
  EXPECT_LT(share, kMostCpuShare);
  // The chunk was read and counted, so the page moves on; the device never answers.
  EXPECT_EQ(link.window.scripts.back(), "vek.firmware_progress(4096, 8192, null)");
  EXPECT_GE(output.count(kLineGone), 1u);
}

TEST(Unplugged, DuringAMotionTestReportsSoFarArriveInOrderAndNothingSpins) {
  Connected link({.motion_interval = 2ms});
  ASSERT_TRUE(link.state.device);
  const std::weak_ptr<WindowPoster> handle = link.window.cross_thread_handle();
  ASSERT_GT(handle.use_count(), 1) << "the forwarder holds the window's handle";
  test::OutputCapture output(DiagnosticStream::output);

  handle_command(link.window, link.state, "test_accel");
  ASSERT_TRUE(test::eventually([&] { return link.window.pending_posts() >= 20; }));
  link.sim.unplug();

  const double share = test::cpu_share_during([&] {
    const auto started = Clock::now();
    handle_command(link.window, link.state, "test_accel_stop");
    EXPECT_LT(Clock::now() - started, 1s) << "no reply is awaited for a motion request";
    std::this_thread::sleep_for(1500ms);
  });
  EXPECT_LT(share, kMostCpuShare);

  // What came in before the line went reaches the page, every report and in order; the
  // reports still on their way inside the line when it went are lost with it.
  link.window.run_posted();
  const std::regex call(R"re(vek\.gun_motion\("x=\d+ y=-3 z=981 n=(\d+)"\))re");
  std::uint64_t expected = 0;
  for (const std::string& script : link.window.scripts) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(script, match, call)) << script;
    EXPECT_EQ(std::stoull(match[1]), expected++);
  }
  EXPECT_GE(expected, 20u);
  EXPECT_LE(expected, link.sim.motion_reports_sent());

  // The worker still obeys, and its forwarder ends with it.
  ASSERT_TRUE(test::stop_device_worker(*link.state.device));
  EXPECT_TRUE(test::eventually([&] { return handle.use_count() == 1; }));
  link.state.device.reset();
}

}  // namespace
}  // namespace vek
