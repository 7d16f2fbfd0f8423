#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "figures.hpp"
#include "host_loop_page.hpp"
#include "support/process_tree.hpp"
#include "real_page.hpp"
#include "sim/simulated_vek.hpp"
#include "stats.hpp"
#include "support/device_stop.hpp"
#include "wire.hpp"
#include "support/window_thread_link.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The most reports a second the line can carry, one frame after the other.
const double kWireReportRate = kWireBytesPerSecond / static_cast<double>(kFrameOverhead + kStampedReportSize);

struct MotionRun {
  double requested_rate = 0;
  double device_rate = 0;  // what the device managed to send, from the first report to the last
  std::uint64_t sent = 0;
  std::size_t shown = 0;
  bool complete_in_order = false;  // every report sent was shown once, in order
  bool kept_up = false;            // the delay did not grow over the run: the backlog stayed bounded
  // From the device's send (the report's first byte) to the page call running.
  double median_ms = 0;
  double p99_ms = 0;
  // From the report's last byte reaching the host to the page call running: the host's
  // own share, without the frame's wire time or the simulated device being late.
  double host_median_ms = 0;
  double host_p99_ms = 0;

  bool second_try = false;

  bool sustained() const { return complete_in_order && kept_up; }
};

// The delay of the last quarter of the run may not exceed the first quarter's by more
// than a few milliseconds: a host even a few per cent slower than the device would fall
// further behind with every report, which shows as a delay that grows with the run.
bool delay_stays_bounded(const std::vector<ShownReport>& shown) {
  const std::size_t quarter = shown.size() / 4;
  if (quarter == 0) return true;
  std::vector<double> first, last;
  for (std::size_t i = 0; i < quarter; ++i) first.push_back(shown[i].delay_ms);
  for (std::size_t i = shown.size() - quarter; i < shown.size(); ++i) last.push_back(shown[i].delay_ms);
  return median(last) <= median(first) + 5.0;
}

// Sends stamped gun-motion reports down the simulated device's line at a fixed rate. The
// schedule is absolute, so a report that leaves a little late does not delay the next
// one: at the wire's limit the line stays busy from one report to the next. (The device's
// own motion stream paces itself in whole milliseconds and cannot fill the line.)
class ReportStream {
 public:
  ReportStream(sim::SimulatedVek& device, double rate, std::chrono::milliseconds duration)
      : thread_([this, &device, rate, duration] { run(device, rate, duration); }) {}

  // Whether the last report is on its way. A stream that fell behind its schedule goes on
  // past its duration.
  bool done() const { return done_; }

  // Waits for the last report to be on its way. Then, for each report sent, when its last
  // byte reached the host's end of the line (system clock, milliseconds).
  const std::vector<double>& finish() {
    thread_.join();
    return arrived_ms_;
  }

 private:
  void run(sim::SimulatedVek& device, double rate, std::chrono::milliseconds duration) {
    const std::chrono::duration<double> interval(1.0 / rate);
    const auto started = Clock::now();
    for (;; ++sent_) {
      const auto due = started + std::chrono::duration_cast<Clock::duration>(interval * static_cast<double>(sent_));
      if (due - started >= duration) break;
      std::this_thread::sleep_until(due);
      const std::string text = stamped_report_text(sent_);
      device.send_frame(static_cast<std::uint8_t>(ID_GUN_MOTION),
                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      arrived_ms_.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count());
    }
    done_ = true;
  }

  std::uint64_t sent_ = 0;
  std::vector<double> arrived_ms_;
  std::atomic<bool> done_ = false;
  std::jthread thread_;  // last: starts once the count exists
};

// One stretch of reports at a steady rate, through the forwarder that the real "connect"
// step starts.
std::optional<MotionRun> stream(MotionPage& page, WorkerOptions worker, double rate, std::chrono::milliseconds duration) {
  sim::SimulatedVek device(sim::SimConfig{.wire_time = true});
  AppState state;
  if (!Device::connect(state.device, device.port_path(), worker) || !state.device) return std::nullopt;
  {
    test::WindowThreadLink link(page.window());
    start_motion_forwarder(state, link);
  }
  page.take_shown();

  ReportStream reports(device, rate, duration);
  page.run_for(duration);
  // The window's thread keeps running while the last reports go out, or they would wait
  // for it and count as late.
  while (!reports.done()) page.run_for(std::chrono::milliseconds(10));
  const std::vector<double> arrived_ms = reports.finish();

  MotionRun run;
  run.requested_rate = rate;
  run.sent = arrived_ms.size();

  // A backlog is late, not lost: wait for it (within reason) before counting.
  std::vector<ShownReport> shown;
  const auto drain_until = Clock::now() + std::chrono::seconds(5);
  do {
    page.run_for(std::chrono::milliseconds(200));
    for (const ShownReport& report : page.take_shown()) shown.push_back(report);
  } while (shown.size() < run.sent && Clock::now() < drain_until);
  run.shown = shown.size();
  run.complete_in_order = shown.size() == run.sent && run.sent > 0;
  std::vector<double> delays, host_delays;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].index != i % 1000000) run.complete_in_order = false;
    delays.push_back(shown[i].delay_ms);
    if (i < arrived_ms.size()) host_delays.push_back(shown[i].sent_ms + shown[i].delay_ms - arrived_ms[i]);
  }
  if (shown.size() >= 2) {
    run.device_rate = static_cast<double>(shown.size() - 1) / ((shown.back().sent_ms - shown.front().sent_ms) / 1000.0);
  }
  run.kept_up = delay_stays_bounded(shown);
  run.median_ms = median(delays);
  run.p99_ms = percentile(delays, 99.0);
  run.host_median_ms = median(host_delays);
  run.host_p99_ms = percentile(host_delays, 99.0);
  test::stop_device_worker(*state.device);
  return run;
}

struct Sweep {
  std::vector<MotionRun> runs;
  const MotionRun* highest_sustained() const {
    const MotionRun* best = nullptr;
    for (const MotionRun& run : runs) {
      if (run.sustained() && (!best || run.device_rate > best->device_rate)) best = &run;
    }
    return best;
  }
};

std::string describe(const Sweep& sweep) {
  std::string text;
  for (const MotionRun& run : sweep.runs) {
    if (!text.empty()) text += "; ";
    text += fixed(run.requested_rate, 0) + "/s (sent at " + fixed(run.device_rate, 0) + "/s" +
            (run.second_try ? ", second try" : "") + "): " +
            std::to_string(run.shown) + " of " + std::to_string(run.sent) + (run.complete_in_order ? " in order" : " NOT all in order") + (run.kept_up ? "" : ", falling behind") +
            ", median " + fixed(run.median_ms, 1) + " ms, p99 " + fixed(run.p99_ms, 1) + " ms (host " +
            fixed(run.host_median_ms, 1) + " / " + fixed(run.host_p99_ms, 1) + ")";
  }
  return text;
}

void add_rows(Report& report, const std::string& where, const Sweep& early, const Sweep& plain) {
  const MotionRun* early_best = early.highest_sustained();
  const MotionRun* plain_best = plain.highest_sustained();
  const auto rate = [](const MotionRun* run) {
    return run ? fixed(run->device_rate / kWireReportRate, 3) + " (" + fixed(run->device_rate, 0) + "/s)" : "none";
  };
  const auto delays = [](const MotionRun* run) {
    return run ? fixed(run->median_ms, 1) + " / " + fixed(run->p99_ms, 1) + " (host " + fixed(run->host_median_ms, 1) +
                     " / " + fixed(run->host_p99_ms, 1) + ")"
               : "-";
  };
  report.add({.figure = "4. Motion reports, " + where + ": highest sustained rate / wire limit (" +
                        fixed(kWireReportRate, 0) + " reports/s of " + std::to_string(kStampedReportSize) + " text bytes)",
              .measured = rate(early_best),
              .baseline = rate(plain_best),
              .target = "the wire limit",
              .met = early_best && early_best->requested_rate >= kWireReportRate});
  report.add({.figure = "4. Motion reports, " + where + ": delay device send to page call, median / p99 ms, at that rate (host: from the last byte's arrival)",
              .measured = delays(early_best),
              .baseline = delays(plain_best),
              .target = "p99 < 20 ms",
              .met = early_best && early_best->p99_ms < 20.0});
  report.note("Motion, " + where + ", wake-up on: " + describe(early));
  report.note("Motion, " + where + ", wake-up off: " + describe(plain));
}

void sweep_page(MotionPage& page, const std::string& where, const BenchOptions& options, Report& report) {
  const std::vector<double> fractions =
      options.smoke ? std::vector<double>{0.5, 1.0} : std::vector<double>{0.25, 0.5, 0.75, 0.9, 1.0};
  const std::chrono::milliseconds duration(options.smoke ? 500 : 3000);
  Sweep early, plain;
  for (const double fraction : fractions) {
    for (auto [worker, sweep] : {std::pair{WorkerOptions{.early_wake = true}, &early},
                                 std::pair{WorkerOptions{.early_wake = false}, &plain}}) {
      auto run = stream(page, worker, fraction * kWireReportRate, duration);
      // A stall of the shared machine can make any single run fall behind; a rate that
      // the host can carry is carried on one of two tries.
      if (run && run->complete_in_order && !run->kept_up && !options.smoke) {
        if (auto again = stream(page, worker, fraction * kWireReportRate, duration)) {
          run = again;
          run->second_try = true;
        }
      }
      if (run) {
        if (!run->complete_in_order) {
          report.fail("motion, " + where + ": reports lost or out of order at " + fixed(run->requested_rate, 0) + "/s");
        }
        sweep->runs.push_back(*run);
      } else {
        report.fail("motion, " + where + ": the simulated device could not be connected");
      }
    }
  }
  add_rows(report, where, early, plain);
}

}  // namespace

void soak_figure(const BenchOptions& options, Report& report) {
  if (options.smoke) return;
  // A device that streams without pause, at the line's full rate, into the real page,
  // where an accelerometer test is started every ten seconds.
  const auto duration = std::chrono::minutes(options.soak_minutes);
  const auto first_minute = std::chrono::minutes(1);
  const auto batch = std::chrono::seconds(10);
  try {
    RealPage page;
    sim::SimulatedVek device(sim::SimConfig{.wire_time = true});
    AppState state;
    if (!Device::connect(state.device, device.port_path(), {}) || !state.device) {
      report.fail("soak: the simulated device could not be connected");
      return;
    }
    test::WindowThreadLink link(page.window());
    start_motion_forwarder(state, link);
    page.take_shown();
    ReportStream reports(device, kWireReportRate, std::chrono::duration_cast<std::chrono::milliseconds>(duration));
    const auto started = Clock::now();
    std::uint64_t next_index = 0;
    bool in_order = true;
    std::optional<std::size_t> pss_after_first_minute;
    std::vector<test::ProcessSample> tree_after_first_minute;
    const auto take = [&] {
      for (const ShownReport& shown : page.take_shown()) {
        if (shown.index != next_index % 1000000) in_order = false;
        ++next_index;
      }
    };
    while (!reports.done()) {
      page.run_for(batch);
      take();
      if (!pss_after_first_minute && Clock::now() - started >= first_minute) {
        tree_after_first_minute = test::sample_process_tree(::getpid());
        pss_after_first_minute = test::total_proportional_kib(tree_after_first_minute);
      }
    }
    const std::uint64_t sent = reports.finish().size();
    const auto drain_until = Clock::now() + std::chrono::seconds(30);
    while (next_index < sent && Clock::now() < drain_until) {
      page.run_for(std::chrono::milliseconds(200));
      take();
    }
    const auto tree_at_end = test::sample_process_tree(::getpid());
    const std::size_t pss_at_end = test::total_proportional_kib(tree_at_end);
    std::string by_process;
    for (const test::ProcessSample& now : tree_at_end) {
      for (const test::ProcessSample& then : tree_after_first_minute) {
        if (then.pid != now.pid) continue;
        by_process += (by_process.empty() ? "" : ", ") + now.name + " " + fixed(then.proportional_kib / 1024.0, 1) +
                      " -> " + fixed(now.proportional_kib / 1024.0, 1);
      }
    }
    report.note("Soak, PSS in MiB after the first minute -> at the end, by process: " + by_process + ".");
    test::stop_device_worker(*state.device);
    if (!in_order || next_index != sent) {
      report.fail("soak: " + std::to_string(next_index) + " of " + std::to_string(sent) +
                  " reports shown" + (in_order ? "" : ", not in order"));
    }
    if (!pss_after_first_minute) return;
    const double growth = static_cast<double>(pss_at_end) / static_cast<double>(*pss_after_first_minute);
    report.add({.figure = "7. Soak: " + std::to_string(options.soak_minutes) + " minutes of reports at the line's full rate into the real page (" +
                          std::to_string(sent) + " reports, all shown in order: " + (in_order && next_index == sent ? "yes" : "NO") +
                          "): tree PSS at the end / after the first minute (MiB " +
                          fixed(static_cast<double>(pss_at_end) / 1024.0, 1) + " / " +
                          fixed(static_cast<double>(*pss_after_first_minute) / 1024.0, 1) + ")",
                .measured = fixed(growth, 3),
                .baseline = "",
                .target = "<= 1.10",
                .met = growth <= 1.10});
  } catch (const std::exception& error) {
    report.fail(std::string("soak: ") + error.what());
  }
}

void motion_figure(const BenchOptions& options, Report& report) {
  report.note("Motion delays run from the report's send time (stamped in its text as its first byte goes out) to "
              "the page call running; \"host\" runs from its last byte reaching the host's end of the line, without "
              "the frame's " + fixed(std::chrono::duration<double, std::milli>(wire_time(kFrameOverhead + kStampedReportSize)).count(), 1) +
              " ms of wire time or any lateness of the simulated device. The real page reads the system clock as "
              "performance.timeOrigin + performance.now(), which WebKit coarsens, so its delays may read up to a "
              "millisecond low. The "
              "simulated line is paced by sleeps, so at the full rate it carries somewhat less than the wire's "
              "limit on a busy machine; \"sent at\" is what it carried.");
  {
    HostLoopPage page;
    sweep_page(page, "forwarder to the window's thread", options, report);
  }
  try {
    RealPage page;
    sweep_page(page, "real page in WebKitGTK", options, report);
  } catch (const std::exception& error) {
    report.fail(std::string("motion, real page: ") + error.what());
  }
}

}  // namespace vek::bench
