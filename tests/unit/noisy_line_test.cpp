// The line as it really is: stray bytes, noise that happens to read as a frame's length,
// bytes that trickle in, a VEK that is already talking when its port opens. Each line
// carries one whole session as the page drives it, against the simulated VEK on a real
// pseudo-terminal: found, connected, settings read, a Save, the accelerometer test, the
// worker's stop. Whatever the line does, the VEK is found in its first open within the
// identification's wait, every answer comes inside its wait ("Saved!"), the test's stop is
// on the wire on time with the reports in (none taken for a reply), and the worker takes
// its stop within two hundred milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "base/stoppable_pause.hpp"
#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/page_calls.hpp"
#include "device/discovery.hpp"
#include "device/requests.hpp"
#include "page/page_timings.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/open_counter.hpp"
#include "support/output_capture.hpp"
#include "support/pace.hpp"
#include "support/port_alias.hpp"
#include "support/recording_page_link.hpp"
#include "support/settings_json.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

const Bytes kMotionStart{0x04, 0x00, 0x41, 0x01};
const Bytes kMotionStop{0x04, 0x00, 0x41, 0x00};
constexpr auto kTestLength = std::chrono::milliseconds(page_timing::test_seconds * 1000);

struct Line {
  const char* what;
  sim::SimConfig config;
  // Whether the session runs the accelerometer test (a VEK that sends a byte every 50 ms
  // takes a second and a half for one report, and hears nothing meanwhile), and whether
  // its reports are to come in whole.
  bool motion_test = true;
  bool reports_whole = true;
  // What the device sends on its own once the settings are saved, until the session ends.
  std::function<void(sim::SimulatedVek&, std::stop_token)> meanwhile = {};
};

// After a header, a byte every 300 ms: a frame that never completes, or takes a minute.
void trickle_after_a_header(sim::SimulatedVek& vek, std::stop_token stop) {
  vek.send_raw(Bytes{0xE0, 0x00});
  while (pause_unless_stopped(300ms, stop)) vek.send_raw(Bytes{'t'});
}

std::size_t count_starting(const std::vector<std::string>& lines, std::string_view start) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(start); }));
}

// One session over the line, as the page drives it.
void run_session(const Line& line) {
  sim::SimConfig config = line.config;
  config.version = "VEK 2.1.0";
  config.settings = {0, 0, 1, 0};
  sim::SimulatedVek vek(config);
  test::PortAlias alias(vek.port_path(), "noisy");
  test::OpenCounter opens(vek.port_path());
  AppState state;
  state.motion_test = true;
  state.list_ports = [&] { return std::vector<PortInfo>{{alias.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}}; };
  const test::StopWorkerAtEnd stop_at_end{state.device};
  test::RecordingPageLink window;
  test::OutputCapture output(DiagnosticStream::output);

  // Found in its first open, within the identification's wait of its request.
  handle_command(window, state, "discover");
  const auto found_at = Clock::now();
  ASSERT_TRUE(state.device) << "not found";
  EXPECT_EQ(opens.opens(), 1u);
  ASSERT_FALSE(vek.received_times().empty());
  EXPECT_LE(found_at - vek.received_times().front(), test::within(kIdentificationTimeout));
  handle_command(window, state, "connect:" + alias.name());

  // Settings read and shown, and a Save answered.
  window.scripts.clear();
  handle_command(window, state, "readsettings");
  EXPECT_EQ(std::ranges::count(window.scripts, page::settings(test::settings_json(1, 0))), 1);
  window.scripts.clear();
  handle_command(window, state, test::writesettings_command(0, 0));
  EXPECT_EQ(window.scripts, std::vector<std::string>{page::settings_result(true)}) << output.text();

  std::jthread meanwhile;
  if (line.meanwhile) meanwhile = std::jthread([&](std::stop_token stop) { line.meanwhile(vek, stop); });

  // The accelerometer test, as the page runs it: its stop two seconds after its start.
  if (line.motion_test) {
    vek.clear_received_frames();
    window.run_posted();
    window.scripts.clear();
    const std::size_t lines_before = output.lines().size();
    const std::uint64_t reports_before = vek.motion_reports_sent();
    const auto started = Clock::now();
    handle_command(window, state, "test_accel");
    std::this_thread::sleep_until(started + kTestLength);
    handle_command(window, state, "test_accel_stop");
    ASSERT_TRUE(vek.wait_for_frames(2, 3s));
    const auto frames = vek.received_frames();
    const auto times = vek.received_times();
    EXPECT_EQ(frames[0], kMotionStart);
    EXPECT_EQ(frames[1], kMotionStop);
    EXPECT_LE(times[1] - times[0], test::within(kTestLength + 200ms)) << "the test's stop went out late";
    if (line.reports_whole) {
      const auto reports_shown = [&] {
        window.run_posted();
        return static_cast<std::uint64_t>(std::ranges::count_if(
            window.scripts, [](const std::string& s) { return s.starts_with("vek.gun_motion("); }));
      };
      const std::uint64_t sent = vek.motion_reports_sent() - reports_before;
      // The reports on their way when the stop went out come in moments later.
      EXPECT_TRUE(test::eventually([&] { return reports_shown() + 2 >= sent; }, test::within(1s)))
          << "more than two reports lost: " << reports_shown() << " of " << sent;
      const std::vector<std::string> all = output.lines();
      const std::vector<std::string> during(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end());
      EXPECT_EQ(count_starting(during, "Send message "), 0u) << "reports were taken for a reply";
    }
  }

  // The worker takes its stop at once, whatever is arriving.
  const auto stopping = Clock::now();
  EXPECT_TRUE(test::stop_device_worker(*state.device));
  EXPECT_LE(Clock::now() - stopping, test::within(200ms)) << "the worker took its stop late";
  state.device.reset();
}

TEST(NoisyLine, EveryAnswerComesInsideItsWaitAndEveryRequestGoesOutOnTime) {
  const Line lines[] = {
      {"a clean line", {}},
      {"a stray byte 200 ms before each answer", {.noise_before_answers = std::string(1, '\0'), .noise_ahead = 200ms}},
      {"two bytes of noise in the accelerometer test's stream", {.noise_after_report = "\x10\x02", .noisy_report = 10}},
      {"boot noise whose first bytes read as a length that fits",
       {.boot_message = std::string("\xE0\x00", 2) + "booting... ok"}},
      {"a slow VEK: a byte every 50 ms, every third 110 ms late",
       {.byte_interval = 50ms, .slow_byte_every = 3, .slow_byte_interval = 110ms},
       false},
      // The reports go into the frame the header began.
      {"a header, then a byte every 300 ms", {}, true, false, trickle_after_a_header},
      {"a VEK streaming its reports when its port opens", {.streaming = true}},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.what);
    run_session(line);
  }
}

}  // namespace
}  // namespace vek
