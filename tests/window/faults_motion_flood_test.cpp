// A device that floods the host with gun-motion reports: 10,000 a second for five
// seconds, through the real worker and MotionForwarder into the real page. Every report
// must reach the page, in order; once the flood stops, the backlog drains and the
// process's memory stops growing.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "support/connected_page.hpp"
#include "support/eventually.hpp"
#include "support/output_capture.hpp"
#include "support/page_harness.hpp"
#include "support/process_usage.hpp"
#include "support/window_thread_link.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFloodInterval = 100us;  // 10,000 reports a second
constexpr std::uint64_t kFloodSeconds = 5;
constexpr auto kFloodTime = std::chrono::seconds(kFloodSeconds);
constexpr std::string_view kPrefix = "flood n=";
constexpr std::size_t kMiB = 1024 * 1024;
// A question asked of the page queues behind every report posted before it, so on a slow
// machine its answer waits for the backlog: allow as long as a drain may take.
constexpr auto kDrainLimit = 120s;

std::string flood_text(std::uint64_t index) { return std::string(kPrefix) + std::to_string(index); }

TEST(MotionFlood, TenThousandReportsASecondForFiveSecondsAllReachThePageInOrder) {
  ConnectedPage connected({.motion_interval = kFloodInterval, .motion_text = flood_text});
  ASSERT_TRUE(connected.state.device);
  sim::SimulatedVek& sim = connected.sim;
  AppState& state = connected.state;
  PageHarness& page = connected.page;

  // The page checks each report as it is shown: the next number, shown as sent.
  page.eval(R"(window.flood = { count: 0, wrong: 0, first_wrong: '' };
    (() => {
      const show = vek.gun_motion;
      vek.gun_motion = (motion) => {
        show(motion);
        const expected = 'flood n=' + flood.count;
        if (motion !== expected || document.querySelector('.motion').textContent !== expected) {
          if (flood.wrong++ === 0) flood.first_wrong = motion + ' in place of ' + expected;
        }
        flood.count++;
      };
    })(); 'checking')");
  const auto shown = [&]() -> std::uint64_t {
    const std::string count = page.eval("flood.count", kDrainLimit);
    std::uint64_t value = 0;
    std::from_chars(count.data(), count.data() + count.size(), value);
    return value;
  };

  // The worker writes five lines for every report; nobody reads them here. Checks come
  // after the output is back, so that their messages are not discarded with the lines.
  std::optional<DiscardedOutput> quiet(std::in_place, DiagnosticStream::output);
  const std::size_t memory_at_start = resident_bytes();
  test::run_on_window_thread(page.window(), state, "test_accel");
  std::size_t memory_peak = memory_at_start;
  const auto flood_end = Clock::now() + kFloodTime;
  while (Clock::now() < flood_end) {
    page.pump(100ms);
    memory_peak = std::max(memory_peak, resident_bytes());
  }
  test::run_on_window_thread(page.window(), state, "test_accel_stop");
  const bool stopped = eventually([&] { return !sim.motion_running(); }, 5s);
  const std::uint64_t sent = sim.motion_reports_sent();
  const std::uint64_t backlog_at_stop = sent - shown();

  // The backlog drains; memory does not rise while it does.
  const auto drain_started = Clock::now();
  std::uint64_t seen = 0;
  while ((seen = shown()) < sent && Clock::now() - drain_started < kDrainLimit) {
    page.pump(100ms);
    memory_peak = std::max(memory_peak, resident_bytes());
  }
  const auto drain_time = Clock::now() - drain_started;
  const std::size_t memory_drained = resident_bytes();
  page.pump(2s);
  const std::size_t memory_settled = resident_bytes();
  const std::uint64_t seen_at_end = shown();
  quiet.reset();
  std::cout << "flood: " << sent << " reports in " << kFloodSeconds
            << " s; backlog at stop " << backlog_at_stop << ", drained in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(drain_time).count() << " ms; memory "
            << memory_at_start / kMiB << " MiB at start, " << memory_peak / kMiB << " MiB at peak, "
            << memory_settled / kMiB << " MiB settled; " << sim.bytes_unheard() << " bytes unheard\n";

  ASSERT_TRUE(stopped) << "the device did not stop its motion test";
  // A report the line gave up on because nobody read it says that the host stopped
  // reading for half a second, not that the page dropped it.
  EXPECT_EQ(sim.bytes_unheard(), 0u) << "the host left the line unread";
  ASSERT_EQ(seen, sent) << "reports lost on the way to the page";
  EXPECT_EQ(page.eval("flood.wrong"), "0") << page.eval("flood.first_wrong");
  // Really a flood: the device sent more than twice what the line could ever carry. A slow
  // or loaded machine holds the sender back (the pseudo-terminal fills up), so the set
  // rate itself is not a pass condition.
  // A report takes 3 framing bytes plus its text on the line.
  const std::uint64_t wire_limit = sim::kLineBytesPerSecond * kFloodSeconds / (3 + flood_text(sent).size());
  EXPECT_GT(sent, 2 * wire_limit);
  EXPECT_EQ(seen_at_end, sent) << "nothing more arrives once the device stopped";
  EXPECT_LE(memory_settled, memory_drained + 4 * kMiB) << "memory still grows after the flood";
  EXPECT_LE(memory_peak, memory_at_start + 512 * kMiB);
}

}  // namespace
}  // namespace vek::test
