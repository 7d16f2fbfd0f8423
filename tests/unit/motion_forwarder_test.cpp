// The gun motion test's host side against hand-made channels: the test plays the worker
// (sending reports, ending) and the window (running or refusing posted work).
#include "commands/motion_forwarder.hpp"

#include <gtest/gtest.h>


#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/handlers.hpp"
#include "support/eventually.hpp"
#include "support/gated_page_link.hpp"
#include "support/hand_made_device_link.hpp"
#include "support/output_capture.hpp"
#include "support/recording_page_link.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
constexpr std::string_view kReceivedLine = "Received gun motion message...";

Message report(std::string_view text) {
  Message message;
  message.id = ID_GUN_MOTION;
  message.payload.assign(text.begin(), text.end());
  message.length = message.payload.size() + 3;
  return message;
}

// The forwarder keeps the page's poster while it runs and releases it when it ends; the
// poster's owner count tells the two apart.
struct HandleWatch {
  explicit HandleWatch(test::RecordingPageLink& link) : handle(link.page_poster()) {}
  long holders() const { return handle.use_count() - 1; }  // besides the link itself
  std::weak_ptr<WindowPoster> handle;
};

struct MotionFixture {
  MotionFixture() { state.device = link.take_device(); }
  test::HandMadeDeviceLink link;
  AppState state;
  test::RecordingPageLink window;
};

TEST(MotionTest, RequestsGoOutWithoutWaitingForAReply) {
  MotionFixture f;
  ASSERT_FALSE(f.link.replies->send(Message::request(0x06)));  // must stay queued
  handle_command(f.window, f.state, "test_accel");
  handle_command(f.window, f.state, "test_accel_stop:ignored");
  handle_command(f.window, f.state, "test_accel:ignored");
  const auto sent = f.link.take_requests();
  ASSERT_EQ(sent.size(), 3u);
  const std::uint8_t expected[] = {1, 0, 1};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].id, ID_GUN_MOTION);
    EXPECT_EQ(sent[i].length, 4u);
    EXPECT_EQ(sent[i].payload, std::vector<std::uint8_t>{expected[i]});
  }
  EXPECT_FALSE(test::no_reply_queued(*f.state.device));
  EXPECT_TRUE(f.window.scripts.empty());
}

TEST(MotionTest, WithoutADeviceOrWorkerNothingHappens) {
  AppState empty;
  test::RecordingPageLink window;
  HandleWatch watch(window);
  handle_command(window, empty, "test_accel");
  handle_command(window, empty, "test_accel_stop");
  start_motion_forwarder(empty, window);
  EXPECT_EQ(watch.holders(), 0);
  EXPECT_TRUE(window.scripts.empty());

  MotionFixture f;
  f.link.requests.reset();  // the worker has gone
  handle_command(f.window, f.state, "test_accel");
  handle_command(f.window, f.state, "test_accel_stop");
  EXPECT_TRUE(f.window.scripts.empty());
}

TEST(MotionForwarder, PassesEachReportToThePageAsSentAndInOrder) {
  MotionFixture f;  // started without the motion switch: the forwarder runs all the same
  ASSERT_FALSE(f.state.motion_test);
  HandleWatch watch(f.window);
  test::OutputCapture output(DiagnosticStream::output);
  start_motion_forwarder(f.state, f.window);
  EXPECT_FALSE(f.state.device->take_motion_receiver()) << "the forwarder has it";
  EXPECT_EQ(watch.holders(), 1);

  const std::string reports[] = {
      "x=1 y=2 z=3",
      "quote \" backslash \\ line feed \n tab \t separator \u2028 end",
      "",
      "\xff\xfe not text",
      "caf\xc3\xa9 </script>",
      "x=4 y=5 z=6",
  };
  for (const auto& text : reports) ASSERT_FALSE(f.link.motion->send(report(text)));
  f.link.motion.reset();  // the worker ends

  ASSERT_TRUE(test::eventually([&] { return watch.holders() == 0; }));
  // The reports, then the device's going: its worker has ended.
  EXPECT_EQ(f.window.run_posted(), 6);
  EXPECT_EQ(f.window.scripts, (Strings{
                                  R"(vek.gun_motion("x=1 y=2 z=3"))",
                                  R"(vek.gun_motion("quote \" backslash \\ line feed \u000a tab \u0009 separator \u2028 end"))",
                                  R"(vek.gun_motion(""))",
                                  "vek.gun_motion(\"caf\xc3\xa9 </script>\")",
                                  R"(vek.gun_motion("x=4 y=5 z=6"))",
                                  "vek.device_gone()",
                              }));
  EXPECT_FALSE(f.state.device);
  // Every report is announced, the one that is not text included, then the device's going.
  Strings said(6, std::string(kReceivedLine));
  said.push_back("Device on hand-made is gone");
  EXPECT_EQ(output.lines(), said);
}

TEST(MotionForwarder, ASecondConnectStartsNoSecondForwarder) {
  MotionFixture f;
  HandleWatch watch(f.window);
  handle_command(f.window, f.state, "connect:" + f.state.device->port_name());
  start_motion_forwarder(f.state, f.window);
  start_motion_forwarder(f.state, f.window);
  EXPECT_EQ(watch.holders(), 1);

  // One forwarder, so each report reaches the page once.
  ASSERT_FALSE(f.link.motion->send(report("once")));
  f.link.motion.reset();
  ASSERT_TRUE(test::eventually([&] { return watch.holders() == 0; }));
  f.window.run_posted();
  EXPECT_EQ(std::count(f.window.scripts.begin(), f.window.scripts.end(), R"(vek.gun_motion("once"))"), 1);
}

TEST(MotionForwarder, AfterTheWorkerEndsEveryQueuedReportIsStillPassedOn) {
  test::HandMadeDeviceLink link;
  AppState state;
  state.device = link.take_device();
  test::GatedPageLink window;
  std::weak_ptr<test::GatedPoster> gate = window.gate;

  start_motion_forwarder(state, window);
  ASSERT_FALSE(link.motion->send(report("report 0")));
  window.gate->wait_until_a_post_waits();
  for (int i = 1; i < 50; ++i) ASSERT_FALSE(link.motion->send(report("report " + std::to_string(i))));
  link.motion.reset();  // the worker ends with 49 reports still queued
  EXPECT_EQ(gate.use_count(), 2);  // the forwarder is still at work

  window.gate->open();
  ASSERT_TRUE(test::eventually([&] { return gate.use_count() == 1; }));
  EXPECT_EQ(window.run_posted(), 51);  // the reports, then the device's going
  EXPECT_EQ(window.scripts.back(), "vek.device_gone()");
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(window.scripts[i], "vek.gun_motion(\"report " + std::to_string(i) + "\")");
  }
}

TEST(MotionForwarder, ReportsAfterTheWindowClosedAreDropped) {
  MotionFixture f;
  HandleWatch watch(f.window);
  test::OutputCapture output(DiagnosticStream::output);
  start_motion_forwarder(f.state, f.window);
  ASSERT_FALSE(f.link.motion->send(report("before")));
  ASSERT_TRUE(output.wait_for_count(kReceivedLine, 1, 5s));
  ASSERT_TRUE(test::eventually([&] { return f.window.pending_posts() == 1; }));

  f.window.close_window();
  for (int i = 0; i < 20; ++i) ASSERT_FALSE(f.link.motion->send(report("after")));
  // The forwarder goes on taking reports (so the worker's hand-overs still succeed)...
  ASSERT_TRUE(output.wait_for_count(kReceivedLine, 21, 5s));
  EXPECT_EQ(f.window.pending_posts(), 0u);
  EXPECT_EQ(f.window.run_posted(), 0);
  EXPECT_TRUE(f.window.scripts.empty());
  EXPECT_EQ(watch.holders(), 1);
  // ...and still ends with its channel.
  f.link.motion.reset();
  EXPECT_TRUE(test::eventually([&] { return watch.holders() == 0; }));
}

TEST(MotionForwarder, RunReturnsOnceItsChannelIsClosedAndDrained) {
  auto [sender, receiver] = make_channel<Message>();
  test::RecordingPageLink window;
  MotionForwarder forwarder(std::move(receiver), window.page_poster());
  ASSERT_FALSE(sender.send(report("a")));
  ASSERT_FALSE(sender.send(report("b")));
  { auto gone = std::move(sender); }
  test::OutputCapture output(DiagnosticStream::output);
  forwarder.run();  // on this thread: returns rather than waiting for more
  EXPECT_EQ(window.run_posted(), 2);
  EXPECT_EQ(window.scripts, (Strings{R"(vek.gun_motion("a"))", R"(vek.gun_motion("b"))"}));
}

}  // namespace
}  // namespace vek
