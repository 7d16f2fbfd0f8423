// Gun-motion reports in the real page: the simulated VEK behind a pseudo-terminal, the
// real worker and forwarder, and the page in a WebKitGTK window under Xvfb.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/connected_page.hpp"
#include "support/output_capture.hpp"
#include "support/page_harness.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
constexpr std::string_view kReceivedLine = "Received gun motion message...";

// Records the motion row's text after each vek.gun_motion call, the page's own
// function still doing the showing.
void record_motion_row(test::PageHarness& page) {
  page.eval(R"(window.shown = [];
    (() => {
      const show = vek.gun_motion;
      vek.gun_motion = (motion) => { show(motion); shown.push(document.querySelector('.motion').textContent); };
    })(); 'recording')");
}

std::vector<std::string> shown_texts(test::PageHarness& page) {
  return nlohmann::json::parse(page.eval("JSON.stringify(shown)")).get<std::vector<std::string>>();
}

std::string awkward_report(std::uint64_t index) {
  const std::string n = std::to_string(index);
  switch (index % 6) {
    case 0: return "x=" + n + " \"quoted\" y=2";
    case 1: return "back\\slash\\" + n;
    case 2: return "";
    case 3: return "line\nfeed\u2028separator\u2029" + n;
    case 4: return std::string("nul\0tab\tcr\r ", 12) + n;
    default: return "caf\xc3\xa9 \xf0\x9f\x8e\xaf');alert(1);//" + n;
  }
}

TEST(MotionInThePage, ReportsShowExactlyAsSentAndInOrder) {
  test::ConnectedPage c({.motion_interval = 20ms, .motion_text = awkward_report});
  record_motion_row(c.page);

  // The page's own test: "test_accel", then "test_accel_stop" two seconds later.
  c.page.eval("document.querySelector('[data-action=test_accel]').click(); 'started'");
  ASSERT_TRUE(c.page.wait_for_command("test_accel_stop", 10s));
  ASSERT_TRUE(test::eventually([&] { return !c.sim.motion_running(); }));
  const std::uint64_t sent = c.sim.motion_reports_sent();
  ASSERT_GE(sent, 12u);  // two seconds at one report per 20 ms, with room for a slow machine

  std::vector<std::string> shown;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((shown = shown_texts(c.page)).size() < sent && std::chrono::steady_clock::now() < deadline) {
    c.page.pump(50ms);
  }
  ASSERT_EQ(shown.size(), sent);
  for (std::uint64_t i = 0; i < sent; ++i) EXPECT_EQ(shown[i], awkward_report(i)) << "report " << i;
}

TEST(MotionInThePage, AnEmptyReportEmptiesTheRow) {
  test::ConnectedPage c;

  const std::uint8_t text[] = {'x', '=', '1'};
  c.sim.send_frame(ID_GUN_MOTION, text);
  ASSERT_TRUE(test::eventually([&] {
    c.page.pump(20ms);
    return c.page.eval("document.querySelector('.motion').textContent") == "x=1";
  }));
  c.sim.send_frame(ID_GUN_MOTION, {});
  EXPECT_TRUE(test::eventually([&] {
    c.page.pump(20ms);
    return c.page.eval("document.querySelector('.motion').textContent.length") == "0";
  }));
}

TEST(MotionInThePage, ReportsAfterTheWindowClosedAreDroppedWithoutAnError) {
  test::OutputCapture output(DiagnosticStream::output);
  test::OutputCapture errors(DiagnosticStream::error);
  test::ConnectedPage c({.motion_interval = 10ms});
  const std::weak_ptr<WindowPoster> handle = c.page.window().cross_thread_handle();
  c.page.eval("document.querySelector('[data-action=test_accel]').click(); 'started'");
  ASSERT_TRUE(c.page.wait_for_command("test_accel", 10s));
  ASSERT_TRUE(output.wait_for_count(kReceivedLine, 5, 10s));
  // The window closes while the device streams.
  c.page.click("[data-action=close]");
  ASSERT_TRUE(test::eventually([&] {
    c.page.pump(5ms);
    return c.page.closed();
  }));

  const std::size_t at_close = output.count(kReceivedLine);
  ASSERT_TRUE(output.wait_for_count(kReceivedLine, at_close + 20, 10s));
  // The worker is still alive (no hand-over failed) and stops on request; the forwarder
  // ends with it and lets go of the window's handle, which only the closed window holds.
  ASSERT_TRUE(test::stop_device_worker(*c.state.device));
  EXPECT_TRUE(test::eventually([&] { return handle.use_count() <= 1; })) << handle.use_count();
  // Nothing of the program's own on standard error (the platform may say its own piece
  // as the window goes away).
  EXPECT_EQ(errors.text().find("Failed to send"), std::string::npos);
}

}  // namespace
}  // namespace vek
