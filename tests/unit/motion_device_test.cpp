// The gun motion test end to end on the host side: the simulated VEK behind a real
// pseudo-terminal, the real worker, the "connect:" and motion commands, and a
// display-less window that holds the posted page calls.
#include <gtest/gtest.h>


#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/gated_window.hpp"
#include "support/output_capture.hpp"
#include "support/recording_window.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
constexpr std::string_view kReceivedLine = "Received gun motion message...";

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// How many holders the window's cross-thread handle has besides the window: one while
// a forwarder runs, none once it has ended.
long forwarders_holding(Window& window) {
  std::weak_ptr<WindowPoster> handle = window.cross_thread_handle();
  return handle.use_count() - 1;
}

// Texts that a careless page call would break or alter.
std::string awkward_report(std::uint64_t index) {
  switch (index % 5) {
    case 0: return "x=" + std::to_string(index) + " \"quoted\"";
    case 1: return "back\\slash " + std::to_string(index);
    case 2: return "";
    case 3: return "line\nfeed\u2028separator " + std::to_string(index);
    default: return "caf\xc3\xa9');alert(1);//" + std::to_string(index);
  }
}

// The page call each awkward report must become, written out by hand.
std::string expected_call(std::uint64_t index) {
  const std::string n = std::to_string(index);
  switch (index % 5) {
    case 0: return "vek.gun_motion(\"x=" + n + " \\\"quoted\\\"\")";
    case 1: return "vek.gun_motion(\"back\\\\slash " + n + "\")";
    case 2: return "vek.gun_motion(\"\")";
    case 3: return "vek.gun_motion(\"line\\u000afeed\\u2028separator " + n + "\")";
    default: return "vek.gun_motion(\"caf\xc3\xa9');alert(1);//" + n + "\")";
  }
}

TEST(MotionOverTheWire, StartAndStopAreExactFramesAndEveryReportReachesThePageInOrder) {
  sim::SimulatedVek sim({.motion_interval = 5ms, .motion_text = awkward_report});
  AppState state;
  test::StopWorkerAtEnd stopper{state.device};
  test::RecordingWindow window;
  test::OutputCapture output(DiagnosticStream::output);
  handle_command(window, state, "connect:" + sim.port_path());
  ASSERT_TRUE(state.device) << "the simulated device did not open";
  EXPECT_EQ(forwarders_holding(window), 1);

  // Every connection opens with the stop; then the test's start and stop.
  handle_command(window, state, "test_accel");
  ASSERT_TRUE(sim.wait_for_frames(2, 5s));
  EXPECT_EQ(sim.received_frames()[1], (Bytes{0x04, 0x00, 0x41, 0x01}));
  ASSERT_TRUE(test::eventually([&] { return sim.motion_reports_sent() >= 20; }));
  handle_command(window, state, "test_accel_stop");
  ASSERT_TRUE(sim.wait_for_frames(3, 5s));
  EXPECT_EQ(sim.received_frames(),
            (std::vector<Bytes>{{0x04, 0x00, 0x41, 0x00}, {0x04, 0x00, 0x41, 0x01}, {0x04, 0x00, 0x41, 0x00}}));
  ASSERT_TRUE(test::eventually([&] { return !sim.motion_running(); }));

  const std::uint64_t sent = sim.motion_reports_sent();
  ASSERT_TRUE(test::eventually([&] { return window.pending_posts() == sent; }));
  window.run_posted();
  ASSERT_EQ(window.scripts.size(), 1 + sent);  // vek.connected, then the reports
  for (std::uint64_t i = 0; i < sent; ++i) EXPECT_EQ(window.scripts[1 + i], expected_call(i)) << i;
  EXPECT_EQ(output.count(kReceivedLine), sent);
}

TEST(MotionOverTheWire, ASecondConnectStartsNoSecondForwarder) {
  sim::SimulatedVek sim;
  AppState state;
  test::StopWorkerAtEnd stopper{state.device};
  test::RecordingWindow window;
  handle_command(window, state, "connect:" + sim.port_path());
  ASSERT_TRUE(state.device);
  handle_command(window, state, "connect:" + sim.port_path());
  handle_command(window, state, "connect:another");
  EXPECT_EQ(forwarders_holding(window), 1);

  // A single forwarder: each report is posted once.
  sim.send_frame(ID_GUN_MOTION, bytes_of("only once"));
  ASSERT_TRUE(test::eventually([&] { return window.pending_posts() == 1; }));
  ASSERT_TRUE(test::stop_device_worker(*state.device));
  ASSERT_TRUE(test::eventually([&] { return forwarders_holding(window) == 0; }));
  window.run_posted();
  EXPECT_EQ(std::count(window.scripts.begin(), window.scripts.end(), R"(vek.gun_motion("only once"))"), 1);
}

TEST(MotionOverTheWire, ABrokenReportIsAnnouncedAndNotShown) {
  sim::SimulatedVek sim;
  AppState state;
  test::StopWorkerAtEnd stopper{state.device};
  test::RecordingWindow window;
  test::OutputCapture output(DiagnosticStream::output);
  handle_command(window, state, "connect:" + sim.port_path());
  ASSERT_TRUE(state.device);
  sim.send_frame(ID_GUN_MOTION, Bytes{0x78, 0x3d, 0xc3, 0x28});  // "x=" then a cut sequence
  sim.send_frame(ID_GUN_MOTION, bytes_of("x=1"));
  ASSERT_TRUE(output.wait_for_count(kReceivedLine, 2, 10s));
  ASSERT_TRUE(test::eventually([&] { return window.pending_posts() == 1; }));
  window.run_posted();
  EXPECT_EQ(window.scripts.back(), R"(vek.gun_motion("x=1"))");
}

TEST(MotionOverTheWire, AfterTheWorkerStopsTheForwarderPassesOnEveryQueuedReportThenEnds) {
  sim::SimulatedVek sim;
  AppState state;
  test::StopWorkerAtEnd stopper{state.device};
  test::GatedWindow window;
  std::weak_ptr<test::GatedPoster> gate = window.gate;
  handle_command(window, state, "connect:" + sim.port_path());
  ASSERT_TRUE(state.device);

  sim.send_frame(ID_GUN_MOTION, bytes_of("report 0"));
  window.gate->wait_until_a_post_waits();
  for (int i = 1; i < 40; ++i) sim.send_frame(ID_GUN_MOTION, bytes_of("report " + std::to_string(i)));
  // The worker takes frames in order: once this reply is through, so are the reports.
  sim.send_frame(0x50, bytes_of("marker"));
  const auto marker = state.device->wait_reply(10s);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->payload, bytes_of("marker"));
  ASSERT_TRUE(test::stop_device_worker(*state.device));
  EXPECT_EQ(gate.use_count(), 2);  // the forwarder is still at its first post

  window.gate->open();
  ASSERT_TRUE(test::eventually([&] { return gate.use_count() == 1; }));
  window.run_posted();
  // vek.connected and 40 reports. The worker was stopped, which does not mean the
  // device has gone, but from the window's side it looks alike.
  ASSERT_EQ(window.scripts.size(), 42u);
  EXPECT_EQ(window.scripts.back(), "vek.device_gone()");
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(window.scripts[1 + i], "vek.gun_motion(\"report " + std::to_string(i) + "\")");
  }
}

TEST(MotionOverTheWire, ReportsAfterTheWindowClosedAreDroppedWithoutHarm) {
  sim::SimulatedVek sim({.motion_interval = 5ms});
  AppState state;
  test::StopWorkerAtEnd stopper{state.device};
  test::RecordingWindow window;
  test::OutputCapture output(DiagnosticStream::output);
  test::OutputCapture errors(DiagnosticStream::error);
  handle_command(window, state, "connect:" + sim.port_path());
  ASSERT_TRUE(state.device);

  handle_command(window, state, "close");
  handle_command(window, state, "test_accel");
  ASSERT_TRUE(output.wait_for_count(kReceivedLine, 20, 10s));
  handle_command(window, state, "test_accel_stop");
  EXPECT_EQ(window.pending_posts(), 0u);

  // The worker is still alive and answering: no hand-over failed.
  ASSERT_TRUE(test::eventually([&] { return !sim.motion_running(); }));
  state.device->send_request(Message::request(ID_GET_VERSION));
  const auto reply = state.device->wait_reply(5s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->payload, bytes_of("VEK 2.1.0"));
  ASSERT_TRUE(test::stop_device_worker(*state.device));
  EXPECT_TRUE(test::eventually([&] { return forwarders_holding(window) == 0; }));
  EXPECT_EQ(window.run_posted(), 0);
  EXPECT_EQ(errors.text(), "");
}

}  // namespace
}  // namespace vek
