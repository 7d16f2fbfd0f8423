#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "figures.hpp"
#include "sim/simulated_vek.hpp"
#include "stats.hpp"
#include "support/device_stop.hpp"
#include "vek/device/device.hpp"
#include "wire.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

const std::string kVersion = "VEK 2.1.0";

// One device with its own worker pacing, kept connected for all repetitions.
struct Rig {
  explicit Rig(WorkerOptions worker) : device(test::SimConfig{.version = kVersion, .wire_time = true}) {
    Device::connect(slot, device.port_path(), worker);
  }
  ~Rig() {
    if (slot) test::stop_device_worker(*slot);
  }
  test::SimulatedVek device;
  DeviceSlot slot;
};

// The two requests of "readsettings", each awaiting its reply.
std::optional<Milliseconds> read_once(Rig& rig) {
  if (!rig.slot) return std::nullopt;
  const auto started = Clock::now();
  rig.slot->send_request(Message::request(ID_GET_VERSION));
  const auto version = rig.slot->wait_reply(kReplyTimeout);
  rig.slot->send_request(Message::request(ID_GET_SETTINGS));
  const auto settings = rig.slot->wait_reply(kReplyTimeout);
  const Milliseconds elapsed = Clock::now() - started;
  if (!version || !settings) return std::nullopt;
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
        report.fail("readsettings: a request went unanswered");
      }
      // Requests do not always fall at the same point of an idle read.
      std::this_thread::sleep_for(std::chrono::milliseconds(7 + 13 * (i % 5)));
    }
  }

  const std::size_t frames = 3 + (kFrameOverhead + kVersion.size()) + 3 + (kFrameOverhead + 4);
  const double wire_ms = Milliseconds(wire_time(frames)).count();
  const double early_median = median(early_ms);
  const double plain_median = median(plain_ms);
  report.add({.figure = "2. readsettings: median time / wire time of its frames (" + fixed(wire_ms, 2) + " ms)",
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
