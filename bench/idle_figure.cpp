#include <time.h>

#include <chrono>
#include <thread>

#include "figures.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "vek/device/device.hpp"

namespace vek::bench {

namespace {

using Seconds = std::chrono::duration<double>;

Seconds process_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return Seconds(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
}

// CPU share of one core that this process uses while a connected device stays silent:
// the worker's idle reads, the simulated device waiting, and nothing else running.
std::optional<double> idle_cpu_share(WorkerOptions worker, Seconds duration) {
  test::SimulatedVek device(test::SimConfig{.wire_time = true});
  DeviceSlot slot;
  Device::connect(slot, device.port_path(), worker);
  if (!slot) return std::nullopt;
  slot->send_request(Message::request(ID_GET_VERSION));
  if (!slot->wait_reply(kReplyTimeout)) return std::nullopt;

  const auto cpu_before = process_cpu_time();
  const auto wall_before = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(duration);
  const Seconds cpu = process_cpu_time() - cpu_before;
  const Seconds wall = std::chrono::steady_clock::now() - wall_before;
  test::stop_device_worker(*slot);
  return cpu / wall;
}

}  // namespace

void idle_worker_figure(const BenchOptions& options, Report& report) {
  const Seconds duration(options.smoke ? 1.0 : 10.0);
  const auto early = idle_cpu_share({.early_wake = true}, duration);
  const auto plain = idle_cpu_share({.early_wake = false}, duration);
  if (!early || !plain) {
    report.fail("idle: the simulated device did not answer");
    return;
  }
  report.add({.figure = "5. Idle, silent device connected, in-process (worker + device link): CPU, % of one core over " +
                        fixed(duration.count(), 0) + " s",
              .measured = fixed(*early * 100.0, 3),
              .baseline = fixed(*plain * 100.0, 3),
              .target = "< 1 %",
              .met = *early < 0.01});
}

}  // namespace vek::bench
