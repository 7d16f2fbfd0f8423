// A VEK that is already talking when the program opens its port: its motion test was
// left running, so the first bytes the host reads are the middle of a report. Discovery
// must still find it quickly, its reports must never be taken for answers, and after the
// stop that opens the connection it behaves like any VEK.
#include <gtest/gtest.h>

#include <string_view>
#include <thread>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "device/discovery.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/output_capture.hpp"
#include "support/port_alias.hpp"
#include "support/recording_page_link.hpp"
#include "support/settings_json.hpp"
#include "commands/page_calls.hpp"

namespace vek {
namespace {

// vek.gun_motion("n=<number> x=12 y=-3 z=981 ... "), the reading eight times over: the
// reports of this test's streaming VEK, and nothing else.
bool is_streamed_report(std::string_view script) {
  constexpr std::string_view head = "vek.gun_motion(\"n=";
  constexpr std::string_view reading = " x=12 y=-3 z=981";
  constexpr std::string_view tail = "\")";
  if (!script.starts_with(head) || !script.ends_with(tail)) return false;
  script = script.substr(head.size(), script.size() - head.size() - tail.size());
  const auto digits = script.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos) return false;
  script.remove_prefix(digits);
  for (int i = 0; i < 8; ++i) {
    if (!script.starts_with(reading)) return false;
    script.remove_prefix(reading.size());
  }
  return script.empty();
}

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// A report with every reading of a burst: long enough that the line spends most of its
// time inside one, so that an opening almost always lands in the middle of a report.
std::string burst_report(std::uint64_t index) {
  std::string text = "n=" + std::to_string(index);
  for (int reading = 0; reading < 8; ++reading) text += " x=12 y=-3 z=981";
  return text;
}

TEST(StreamingVek, IsFoundQuicklyAndItsReportsAreNeverTakenForAnswers) {
  // Opened at different moments of the stream, so at different places in a report: 50
  // reports a second as the VEK sends them, and as many as the line carries.
  std::size_t rounds_in_a_report = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    sim::SimulatedVek sim({.version = "VEK 2.1.0",
                           .settings = {0, 0, 1, 0},
                           .motion_interval = round % 2 == 0 ? 20ms : 1ms,
                           .motion_text = burst_report,
                           .streaming = true,
                           .wire_time = true});
    test::PortAlias alias(sim.port_path(), "streaming");
    std::this_thread::sleep_for(std::chrono::milliseconds(60 + 7 * round));
    AppState state;
    state.list_ports = [&] { return std::vector<PortInfo>{{alias.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}}; };
    const test::StopWorkerAtEnd stop{state.device};
    test::RecordingPageLink window;
    test::OutputCapture output(DiagnosticStream::output);

    const auto started = Clock::now();
    handle_command(window, state, "discover");
    EXPECT_LT(Clock::now() - started, 3s);
    ASSERT_TRUE(state.device) << "not found";
    EXPECT_EQ(window.scripts.front(), "vek.discovered(\"" + alias.name() + "\")");
    EXPECT_TRUE(test::eventually([&] { return !sim.motion_running(); })) << "the stop did not reach the VEK";

    // Connected and read like any VEK.
    window.scripts.clear();
    handle_command(window, state, "connect:" + alias.name());
    handle_command(window, state, "readsettings");
    EXPECT_EQ(window.scripts, (Strings{"vek.connected(\"" + alias.name() + "\")",
                                       page::settings(test::settings_json(1, 0)),
                                       R"(vek.version("VEK 2.1.0"))"}));

    // Whatever arrived of the reports before the stop went the way of reports: no other
    // message than the answers was handed on as a reply.
    for (const std::string& line : output.lines()) {
      if (line.ends_with("to find the start of a frame")) ++rounds_in_a_report;
      if (line.starts_with("Send message ")) continue;
      if (!line.starts_with("message=")) continue;
      EXPECT_TRUE(line.starts_with("message=41 ") || line.starts_with("message=01 ") || line.starts_with("message=48 "))
          << line;
    }
    window.run_posted();
    window.scripts.clear();

    // The accelerometer test works afterwards.
    handle_command(window, state, "test_accel");
    ASSERT_TRUE(test::eventually([&] { return window.pending_posts() >= 5; }, 5s));
    handle_command(window, state, "test_accel_stop");
    window.run_posted();
    ASSERT_GE(window.scripts.size(), 5u);
    for (const std::string& script : window.scripts) EXPECT_TRUE(is_streamed_report(script)) << script;
  }
  EXPECT_GE(rounds_in_a_report, 1u) << "no round opened the port in the middle of a report";
}

}  // namespace
}  // namespace vek
