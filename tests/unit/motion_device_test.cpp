// The gun motion test end to end on the host side: the simulated VEK behind a real
// pseudo-terminal, the real worker, the "connect:" and motion commands, and a
// display-less window that holds the posted page calls.
#include <gtest/gtest.h>

#include "support/bytes.hpp"
#include "support/connected_device.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/gated_page_link.hpp"
#include "support/output_capture.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
constexpr std::string_view kReceivedLine = "Received gun motion message...";


// How many holders the page's poster has besides the link: one while a forwarder runs,
// none once it has ended.
long forwarders_holding(test::RecordingPageLink& link) {
  std::weak_ptr<WindowPoster> handle = link.page_poster();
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
  test::ConnectedDevice f({.motion_interval = 5ms, .motion_text = awkward_report});
  ASSERT_TRUE(f.state.device);
  test::OutputCapture output(DiagnosticStream::output);
  EXPECT_EQ(forwarders_holding(f.window), 1);

  f.command("test_accel");
  ASSERT_TRUE(f.sim.wait_for_frames(1, 5s));
  EXPECT_EQ(f.sim.received_frames()[0], (Bytes{0x04, 0x00, 0x41, 0x01}));
  ASSERT_TRUE(test::eventually([&] { return f.sim.motion_reports_sent() >= 20; }));
  f.command("test_accel_stop");
  ASSERT_TRUE(f.sim.wait_for_frames(2, 5s));
  EXPECT_EQ(f.sim.received_frames(), (std::vector<Bytes>{{0x04, 0x00, 0x41, 0x01}, {0x04, 0x00, 0x41, 0x00}}));
  ASSERT_TRUE(test::eventually([&] { return !f.sim.motion_running(); }));

  const std::uint64_t sent = f.sim.motion_reports_sent();
  ASSERT_TRUE(test::eventually([&] { return f.window.pending_posts() == sent; }));
  f.window.run_posted();
  ASSERT_EQ(f.window.scripts.size(), sent);
  for (std::uint64_t i = 0; i < sent; ++i) EXPECT_EQ(f.window.scripts[i], expected_call(i)) << i;
  EXPECT_EQ(output.count(kReceivedLine), sent);
}

TEST(MotionOverTheWire, ASecondConnectStartsNoSecondForwarder) {
  test::ConnectedDevice f;
  ASSERT_TRUE(f.state.device);
  f.command("connect:" + f.sim.port_path());
  f.command("connect:another");
  EXPECT_EQ(forwarders_holding(f.window), 1);

  // A single forwarder: each report is posted once.
  f.sim.send_frame(ID_GUN_MOTION, test::bytes_of("only once"));
  ASSERT_TRUE(test::eventually([&] { return f.window.pending_posts() == 1; }));
  ASSERT_TRUE(test::stop_device_worker(f.device()));
  ASSERT_TRUE(test::eventually([&] { return forwarders_holding(f.window) == 0; }));
  f.window.run_posted();
  EXPECT_EQ(std::count(f.window.scripts.begin(), f.window.scripts.end(), R"(vek.gun_motion("only once"))"), 1);
}

TEST(MotionOverTheWire, ABrokenReportIsAnnouncedAndNotShown) {
  test::ConnectedDevice f;
  ASSERT_TRUE(f.state.device);
  test::OutputCapture output(DiagnosticStream::output);
  f.sim.send_frame(ID_GUN_MOTION, Bytes{0x78, 0x3d, 0xc3, 0x28});  // "x=" then a cut sequence
  f.sim.send_frame(ID_GUN_MOTION, test::bytes_of("x=1"));
  ASSERT_TRUE(output.wait_for_count(kReceivedLine, 2, 10s));
  ASSERT_TRUE(test::eventually([&] { return f.window.pending_posts() == 1; }));
  f.window.run_posted();
  EXPECT_EQ(f.window.scripts.back(), R"(vek.gun_motion("x=1"))");
}

TEST(MotionOverTheWire, AfterTheWorkerStopsTheForwarderPassesOnEveryQueuedReportThenEnds) {
  auto gated = std::make_unique<test::GatedPageLink>();
  std::shared_ptr<test::GatedPoster> opener = gated->gate;
  std::weak_ptr<test::GatedPoster> gate = gated->gate;
  test::ConnectedDevice f({}, std::move(gated));
  ASSERT_TRUE(f.state.device);

  f.sim.send_frame(ID_GUN_MOTION, test::bytes_of("report 0"));
  opener->wait_until_a_post_waits();
  for (int i = 1; i < 40; ++i) f.sim.send_frame(ID_GUN_MOTION, test::bytes_of("report " + std::to_string(i)));
  // The worker takes frames in order: once this reply is through, so are the reports.
  f.sim.send_frame(0x50, test::bytes_of("marker"));
  const auto marker = f.device().wait_reply(10s);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->payload, test::bytes_of("marker"));
  ASSERT_TRUE(test::stop_device_worker(f.device()));
  EXPECT_EQ(gate.use_count(), 3);  // the forwarder is still at its first post

  opener->open();
  opener.reset();
  ASSERT_TRUE(test::eventually([&] { return gate.use_count() == 1; }));
  f.window.run_posted();
  // 40 reports. The worker was stopped, which does not mean the device has gone, but
  // from the window's side it looks alike.
  ASSERT_EQ(f.window.scripts.size(), 41u);
  EXPECT_EQ(f.window.scripts.back(), "vek.device_gone()");
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(f.window.scripts[i], "vek.gun_motion(\"report " + std::to_string(i) + "\")");
  }
}

TEST(MotionOverTheWire, ReportsAfterTheWindowClosedAreDroppedWithoutHarm) {
  test::ConnectedDevice f({.motion_interval = 5ms});
  ASSERT_TRUE(f.state.device);
  test::OutputCapture output(DiagnosticStream::output);
  test::OutputCapture errors(DiagnosticStream::error);

  f.command("close");
  f.command("test_accel");
  ASSERT_TRUE(output.wait_for_count(kReceivedLine, 20, 10s));
  f.command("test_accel_stop");
  EXPECT_EQ(f.window.pending_posts(), 0u);

  // The worker is still alive and answering: no hand-over failed.
  ASSERT_TRUE(test::eventually([&] { return !f.sim.motion_running(); }));
  f.device().send_request(Message::request(ID_GET_VERSION));
  const auto reply = f.device().wait_reply(5s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->payload, test::bytes_of("VEK 2.1.0"));
  ASSERT_TRUE(test::stop_device_worker(f.device()));
  EXPECT_TRUE(test::eventually([&] { return forwarders_holding(f.window) == 0; }));
  EXPECT_EQ(f.window.run_posted(), 0);
  EXPECT_EQ(errors.text(), "");
}

}  // namespace
}  // namespace vek
