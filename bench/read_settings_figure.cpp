#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "figures.hpp"
#include "sim/simulated_vek.hpp"
#include "stats.hpp"
#include "support/device_stop.hpp"
#include "support/recording_page_link.hpp"
#include "wire.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

const std::string kVersion = "VEK 2.1.0";

// One device with its own worker pacing, kept connected for all repetitions.
struct Rig {
  explicit Rig(WorkerOptions worker) : device(sim::SimConfig{.version = kVersion, .wire_time = true}) {
    [[maybe_unused]] const auto connected = Device::connect(state.device, device.port_path(), worker);
  }
  ~Rig() {
    if (state.device) test::stop_device_worker(*state.device);
  }
  sim::SimulatedVek device;
  AppState state;
  test::RecordingPageLink window;
};

// The "readsettings" handler: the version request and the settings request, each
// awaiting its reply, then the two page calls. The simulated line's own lateness (its
// pacing sleeps ending late on a busy machine) is left out: it is not the host's.
std::optional<Milliseconds> read_once(Rig& rig) {
  rig.window.scripts.clear();
  const auto late_before = rig.device.line_lateness();
  const auto started = Clock::now();
  handle_read_settings(rig.state, rig.window);
  const Milliseconds elapsed = Clock::now() - started - (rig.device.line_lateness() - late_before);
  const auto& scripts = rig.window.scripts;
  if (scripts.size() != 2 || !scripts[0].starts_with("vek.settings(") || !scripts[1].starts_with("vek.version(")) {
    return std::nullopt;
  }
  return elapsed;
}

}  // namespace

void read_settings_figure(const BenchOptions& options, Report& report) {
  const int repetitions = options.smoke ? 3 : 25;
  Rig early({.early_wake = true});
  Rig plain({.early_wake = false});

  std::vector<double> early_ms;
  std::vector<double> plain_ms;
  // Side by side, alternating, so that a busy moment of the machine hits both alike.
  for (int i = 0; i < repetitions; ++i) {
    for (auto [rig, times] : {std::pair{&early, &early_ms}, std::pair{&plain, &plain_ms}}) {
      if (auto elapsed = read_once(*rig)) {
        times->push_back(elapsed->count());
      } else {
        report.fail("readsettings: the page was not given the settings and the version");
      }
      // Requests do not always fall at the same point of an idle read.
      std::this_thread::sleep_for(std::chrono::milliseconds(7 + 13 * (i % 5)));
    }
  }

  const std::size_t frames = 3 + (kFrameOverhead + kVersion.size()) + 3 + (kFrameOverhead + 4);
  const double wire_ms = Milliseconds(wire_time(frames)).count();
  const double early_median = median(early_ms);
  const double plain_median = median(plain_ms);
  report.add({.figure = "2. readsettings: median time (the simulated line's own lateness left out) / wire time of "
                        "its frames (" + fixed(wire_ms, 2) + " ms)",
              .measured = fixed(early_median / wire_ms, 2),
              .baseline = fixed(plain_median / wire_ms, 2),
              .target = "<= 1.5 + 5 ms / wire time = " + fixed(1.5 + 5.0 / wire_ms, 2),
              .met = early_median <= 1.5 * wire_ms + 5.0});
  report.add({.figure = "2. readsettings: host overhead above the wire time, ms (median)",
              .measured = fixed(early_median - wire_ms, 2),
              .baseline = fixed(plain_median - wire_ms, 2),
              .target = "",
              .met = std::nullopt});
}

}  // namespace vek::bench
