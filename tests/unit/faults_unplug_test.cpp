// The VEK unplugged in the middle of the work: a settings read, a firmware update, a
// motion test. The worker ends on the dead line (one line, no spinning), every request
// ends at once, what arrived before the line went is passed on whole and in order, and
// the page hears once that the device went, so that it searches again.
#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string_view>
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
#include "support/recording_page_link.hpp"
#include "support/temporary_working_directory.hpp"
#include "support/pace.hpp"

namespace vek {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// n of the call vek.gun_motion("x=<number> y=-3 z=981 n=<n>"); none for any other script.
std::optional<std::uint64_t> report_number(std::string_view script) {
  constexpr std::string_view head = "vek.gun_motion(\"x=";
  constexpr std::string_view middle = " y=-3 z=981 n=";
  constexpr std::string_view tail = "\")";
  if (!script.starts_with(head) || !script.ends_with(tail)) return std::nullopt;
  script = script.substr(head.size(), script.size() - head.size() - tail.size());
  const auto at = script.find(middle);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view n = script.substr(at + middle.size());
  if (!all_digits(script.substr(0, at)) || !all_digits(n)) return std::nullopt;
  std::uint64_t value = 0;
  std::from_chars(n.data(), n.data() + n.size(), value);
  return value;
}

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// A thread that spins takes a whole core, a share of 1; waiting threads take next to none.
constexpr double kMostCpuShare = 0.2;
constexpr std::string_view kLineGone = "Error reading header: Input/output error";

using Connected = test::ConnectedDevice;

// What the host says once the line has gone, after what it said before.
Strings said_after(const test::OutputCapture& output, std::size_t before) {
  const Strings lines = output.lines();
  return Strings(lines.begin() + static_cast<long>(std::min(before, lines.size())), lines.end());
}

TEST(Unplugged, DuringASettingsReadTheReadEndsAtOnceAndThePageSearchesAgain) {
  Connected link({.reply_delay = 400ms});
  ASSERT_TRUE(link.state.device);
  const std::string port = link.sim.port_path();
  test::OutputCapture output(DiagnosticStream::output);
  // Pulled out while the host waits for the version reply.
  std::thread unplug([&] {
    if (link.sim.wait_for_frames(1, 5s)) link.sim.unplug();
  });

  const auto started = Clock::now();
  link.command("readsettings");
  const auto took = Clock::now() - started;
  unplug.join();

  // The worker ends on the failed read, and the requests see its channel close: neither
  // waits out its second.
  EXPECT_LT(took, test::within(1s));
  EXPECT_FALSE(link.state.device) << "the gone device is forgotten";
  EXPECT_EQ(link.window.scripts, Strings{"vek.device_gone()"});
  EXPECT_EQ(output.count(std::string(kLineGone)), 1u);
  EXPECT_EQ(output.count("Device on " + port + " is gone"), 1u);
  // Nothing more is said, and nothing spins, while nothing happens.
  const std::size_t said = output.lines().size();
  EXPECT_LT(test::cpu_share_during([] { std::this_thread::sleep_for(500ms); }), kMostCpuShare);
  EXPECT_EQ(said_after(output, said), Strings{});
}

TEST(Unplugged, DuringAFirmwareUpdateTheChunkEndsAtOnceAndThePageSearchesAgain) {
  test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek_test.bin", 8 * 1024);
  Connected link;
  ASSERT_TRUE(link.state.device);
  test::OutputCapture output(DiagnosticStream::output);

  for (const char* command : {"firmware_start_update", "firmware_next", "firmware_next", "firmware_next"}) {
    link.command(command);
  }
  ASSERT_EQ(link.window.scripts.back(), "vek.firmware_progress(3072, 8192, null)");
  ASSERT_TRUE(link.sim.wait_for_frames(4, 1s));
  EXPECT_EQ(link.sim.firmware().image.size(), 3072u);
  link.sim.unplug();
  ASSERT_TRUE(test::eventually([&] { return link.state.device->link_closed(); }));

  link.window.scripts.clear();
  const auto started = Clock::now();
  link.command("firmware_next");
  EXPECT_LT(Clock::now() - started, test::within(1s)) << "a request to a gone device does not wait";
  // The chunk was read and counted, so the page moves on; then it hears the device went.
  EXPECT_EQ(link.window.scripts, (Strings{"vek.firmware_progress(4096, 8192, null)", "vek.device_gone()"}));
  EXPECT_FALSE(link.state.device);
  EXPECT_EQ(output.count(std::string(kLineGone)), 1u);
}

TEST(Unplugged, DuringAMotionTestReportsSoFarArriveInOrderThenThePageHearsTheDeviceWent) {
  Connected link({.motion_interval = 2ms});
  ASSERT_TRUE(link.state.device);
  const std::weak_ptr<WindowPoster> handle = link.window.page_poster();
  ASSERT_GT(handle.use_count(), 1) << "the forwarder holds the window's handle";
  test::OutputCapture output(DiagnosticStream::output);

  link.command("test_accel");
  ASSERT_TRUE(test::eventually([&] { return link.window.pending_posts() >= 20; }));
  link.sim.unplug();

  // The forwarder sees its channel close once the worker has ended, passes on what was
  // queued and lets go of the window; then nothing spins.
  EXPECT_TRUE(test::eventually([&] { return handle.use_count() == 1; }, 5s));
  EXPECT_LT(test::cpu_share_during([] { std::this_thread::sleep_for(500ms); }), kMostCpuShare);
  link.window.run_posted();
  EXPECT_FALSE(link.state.device);
  ASSERT_FALSE(link.window.scripts.empty());
  EXPECT_EQ(link.window.scripts.back(), "vek.device_gone()");
  link.window.scripts.pop_back();

  // What came in before the line went reaches the page, every report and in order; the
  // reports still on their way inside the line when it went are lost with it.
  std::uint64_t expected = 0;
  for (const std::string& script : link.window.scripts) {
    const auto number = report_number(script);
    ASSERT_TRUE(number) << script;
    EXPECT_EQ(*number, expected++);
  }
  EXPECT_GE(expected, 20u);
  EXPECT_LE(expected, link.sim.motion_reports_sent());

  // The page's stop two seconds later finds no device and does nothing.
  link.window.scripts.clear();
  link.command("test_accel_stop");
  EXPECT_TRUE(link.window.scripts.empty());
  EXPECT_EQ(output.count("Device on " + link.sim.port_path() + " is gone"), 1u);
}

}  // namespace
}  // namespace vek
