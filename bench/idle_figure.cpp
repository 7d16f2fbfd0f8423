#include <sys/types.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "device/device.hpp"
#include "figures.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"

namespace vek::bench {

namespace {

using Seconds = std::chrono::duration<double>;

std::set<pid_t> threads_of_this_process() {
  std::set<pid_t> threads;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    const std::string name = entry.path().filename().string();
    pid_t id = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), id).ec == std::errc()) threads.insert(id);
  }
  return threads;
}

// Time the thread has spent on a processor, to the nanosecond.
std::optional<Seconds> thread_cpu_time(pid_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/schedstat");
  double nanoseconds = 0;
  if (!(file >> nanoseconds)) return std::nullopt;
  return Seconds(nanoseconds / 1e9);
}

// The share of one core that the worker thread of a connected, silent device uses. The
// worker is told apart as the one thread that connecting adds to this process (earlier
// figures leave the web view's threads behind, which have nothing to do with it).
std::optional<double> idle_worker_share(WorkerOptions worker, Seconds duration) {
  sim::SimulatedVek device(sim::SimConfig{.wire_time = true});
  const std::set<pid_t> before = threads_of_this_process();
  DeviceSlot slot;
  if (!Device::connect(slot, device.port_path(), worker) || !slot) return std::nullopt;
  std::set<pid_t> added;
  for (const pid_t thread : threads_of_this_process()) {
    if (!before.contains(thread)) added.insert(thread);
  }
  slot->send_request(Message::request(ID_GET_VERSION));
  const bool answered = slot->wait_reply(kReplyTimeout).has_value();

  std::optional<double> share;
  const auto cpu_before = added.size() == 1 ? thread_cpu_time(*added.begin()) : std::nullopt;
  if (answered && cpu_before) {
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(duration);
    const auto cpu_after = thread_cpu_time(*added.begin());
    const Seconds wall = std::chrono::steady_clock::now() - wall_before;
    if (cpu_after) share = (*cpu_after - *cpu_before) / wall;
  }
  test::stop_device_worker(*slot);
  return share;
}

}  // namespace

void idle_worker_figure(const BenchOptions& options, Report& report) {
  const Seconds duration(options.smoke ? 1.0 : 10.0);
  const auto early = idle_worker_share({.early_wake = true}, duration);
  const auto plain = idle_worker_share({.early_wake = false}, duration);
  if (!early || !plain) {
    report.fail("idle: the worker thread could not be measured (no answer from the device, or no thread found)");
    return;
  }
  report.add({.figure = "5. Idle, silent device connected, in-process: the worker thread's CPU, % of one core over " +
                        fixed(duration.count(), 0) + " s",
              .measured = fixed(*early * 100.0, 3),
              .baseline = fixed(*plain * 100.0, 3),
              .target = "< 1 %",
              .met = *early < 0.01});
}

}  // namespace vek::bench
