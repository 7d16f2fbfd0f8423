#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "link/frame_reader.hpp"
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

// One device with its own worker pacing, kept connected for all repetitions; its line may
// carry noise before each answer.
struct Rig {
  explicit Rig(WorkerOptions worker, std::string noise_before_answers = {})
      : device(sim::SimConfig{
            .version = kVersion, .noise_before_answers = std::move(noise_before_answers), .wire_time = true}) {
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

// The wire time of a settings read's frames, and of `noise` before each of its two answers.
double settings_read_wire_ms(std::size_t noise = 0) {
  const std::size_t frames = 3 + (kFrameOverhead + kVersion.size()) + 3 + (kFrameOverhead + 4) + 2 * noise;
  return Milliseconds(wire_time(frames)).count();
}

// Between two reads: requests do not always fall at the same point of an idle read.
void pause_before_next_read(int read) { std::this_thread::sleep_for(std::chrono::milliseconds(7 + 13 * (read % 5))); }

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
      pause_before_next_read(i);
    }
  }

  const double wire_ms = settings_read_wire_ms();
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

void stray_byte_figure(const BenchOptions& options, Report& report) {
  const int repetitions = options.smoke ? 3 : 25;
  const std::string kStrayByte(1, '\0');
  // Two bytes that read as a length a frame of the device can have (224): the frame they
  // begin is given up once the line has been quiet for the gap.
  const std::string kNoiseThatFits("\xE0\x00", 2);
  Rig clean({});
  Rig stray({}, kStrayByte);
  Rig fitting({}, kNoiseThatFits);
  std::vector<double> clean_ms, stray_ms, fitting_ms;
  for (int i = 0; i < repetitions; ++i) {
    for (auto [rig, times, noise] : {std::tuple{&clean, &clean_ms, std::size_t{0}},
                                     std::tuple{&stray, &stray_ms, kStrayByte.size()},
                                     std::tuple{&fitting, &fitting_ms, kNoiseThatFits.size()}}) {
      if (auto elapsed = read_once(*rig)) {
        times->push_back(elapsed->count() - settings_read_wire_ms(noise));
      } else {
        report.fail("readsettings on a noisy line: the page was not given the settings and the version");
      }
      pause_before_next_read(i);
    }
  }
  const auto median_and_worst = [](const std::vector<double>& ms) {
    return fixed(median(ms), 1) + " (" + fixed(percentile(ms, 100), 1) + ")";
  };
  const double gap_ms = Milliseconds(kByteGapLimit).count();
  report.add({.figure = "10. readsettings with a stray byte before each of its two answers: ms above the wire time, "
                        "median (worst); baseline: a clean line",
              .measured = median_and_worst(stray_ms),
              .baseline = median_and_worst(clean_ms),
              .target = "worst <= the clean line's + the gap limit (" + fixed(gap_ms, 0) + " ms)",
              .met = percentile(stray_ms, 100) <= percentile(clean_ms, 100) + gap_ms});
  report.add({.figure = "10. ... with two bytes of noise that read as a length that fits (E0 00) before each answer",
              .measured = median_and_worst(fitting_ms),
              .baseline = median_and_worst(clean_ms),
              .target = "worst <= the clean line's + the gap limit for each answer (2 x " + fixed(gap_ms, 0) +
                        " ms) + 20 ms",
              .met = percentile(fitting_ms, 100) <= percentile(clean_ms, 100) + 2 * gap_ms + 20});
}

}  // namespace vek::bench
