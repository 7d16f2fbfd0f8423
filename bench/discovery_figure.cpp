#include <chrono>
#include <list>
#include <optional>
#include <thread>
#include <vector>

#include "device/discovery.hpp"
#include "device/identification.hpp"
#include "figures.hpp"
#include "sim/simulated_vek.hpp"
#include "stats.hpp"
#include "support/device_stop.hpp"
#include "support/port_alias.hpp"
#include "wire.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

const std::string kVersion = "VEK 2.1.0";

// Everything discovery spends beyond its fixed pause before opening the port: the open,
// the worker's start, the identification request and its reply (and, with other
// candidates listed first, giving them up).
std::optional<double> discover_once(const std::string& port_name, const std::vector<std::string>& before = {}) {
  const PortLister listed = [&] {
    std::vector<PortInfo> ports;
    for (const std::string& name : before) {
      ports.push_back({.name = name, .usb_attached = true, .vendor_id = USB_VENDOR_ID, .product_id = USB_PRODUCT_ID});
    }
    ports.push_back(
        {.name = port_name, .usb_attached = true, .vendor_id = USB_VENDOR_ID, .product_id = USB_PRODUCT_ID});
    return ports;
  };
  DeviceSlot slot;
  // Each time a first search: nothing is known of the ports yet.
  DiscoveryMemory memory;
  const auto started = Clock::now();
  const auto found = find_device_port(slot, listed, memory);
  const Milliseconds elapsed = Clock::now() - started;
  if (slot) test::stop_device_worker(*slot);
  if (found.port != port_name) return std::nullopt;
  return (elapsed - kPauseBeforeOpen).count();
}

// Discovery cannot be told how to pace the worker it starts, so the baseline takes the
// same steps itself: the pause, the open with the wake-up off, the identification.
std::optional<double> discover_once_without_wake_up(const std::string& port_name) {
  DeviceSlot slot;
  const auto started = Clock::now();
  std::this_thread::sleep_for(kPauseBeforeOpen);
  if (!Device::connect(slot, port_name, WorkerOptions{.early_wake = false}) || !slot) return std::nullopt;
  const bool identified = slot->identify().has_value();
  const Milliseconds elapsed = Clock::now() - started;
  test::stop_device_worker(*slot);
  if (!identified) return std::nullopt;
  return (elapsed - kPauseBeforeOpen).count();
}

}  // namespace

void discovery_figure(const BenchOptions& options, Report& report) {
  const int repetitions = options.smoke ? 2 : 12;
  sim::SimulatedVek device(sim::SimConfig{.version = kVersion, .wire_time = true});
  // Pseudo-terminal names do not pass discovery's name test; a ".../cu.*" link does.
  const test::PortAlias port(device.port_path(), "bench");

  std::vector<double> early, plain;
  for (int i = 0; i < repetitions; ++i) {
    if (auto above = discover_once(port.name())) {
      early.push_back(*above);
    } else {
      report.fail("discovery did not find the simulated VEK");
    }
    if (auto above = discover_once_without_wake_up(port.name())) {
      plain.push_back(*above);
    } else {
      report.fail("discovery baseline: the simulated VEK did not identify itself");
    }
  }

  const auto cell = [](const std::vector<double>& times) {
    return fixed(median(times), 1) + " (worst " + fixed(percentile(times, 100.0), 1) + ")";
  };
  const double wire_ms = Milliseconds(wire_time(3 + kFrameOverhead + kVersion.size())).count();
  report.add({.figure = "3. Discovery of one VEK on the first port: time above the 250 ms pause, ms (median; the "
                        "frames' wire time is " + fixed(wire_ms, 2) + " ms)",
              .measured = cell(early),
              .baseline = cell(plain),
              .target = "< 20 ms",
              .met = median(early) < 20.0});

  // The same VEK listed after five silent devices on the VEK's bridge (switched-off VEKs,
  // or other gadgets with the bridge's stock identity): all are asked at once.
  std::vector<double> behind_silent;
  {
    std::list<sim::SimulatedVek> silent;
    std::list<test::PortAlias> silent_ports;
    std::vector<std::string> silent_names;
    for (int i = 0; i < 5; ++i) {
      silent.emplace_back(sim::SimConfig{.silent = true});
      silent_ports.emplace_back(silent.back().port_path(), "bench-silent-" + std::to_string(i));
      silent_names.push_back(silent_ports.back().name());
    }
    for (int i = 0; i < repetitions; ++i) {
      if (auto above = discover_once(port.name(), silent_names)) {
        behind_silent.push_back(*above);
      } else {
        report.fail("discovery did not find the simulated VEK behind five silent devices");
      }
    }
  }
  if (!behind_silent.empty()) {
    report.add({.figure = "3. Discovery of a VEK listed after five silent devices on its bridge: time above the "
                          "250 ms pause, ms (median)",
                .measured = cell(behind_silent),
                .baseline = "",
                .target = "< 20 ms",
                .met = median(behind_silent) < 20.0});
  }

  // A VEK whose motion test was left running: the port opens in the middle of its
  // stream of reports (50 a second, as the VEK sends them).
  std::vector<double> streaming;
  for (int i = 0; i < repetitions; ++i) {
    sim::SimulatedVek talking(sim::SimConfig{
        .version = kVersion, .motion_interval = std::chrono::milliseconds(20), .streaming = true, .wire_time = true});
    const test::PortAlias talking_port(talking.port_path(), "bench-streaming");
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + 13 * i));  // any place in a report
    if (auto above = discover_once(talking_port.name())) {
      streaming.push_back(*above);
    } else {
      report.fail("discovery did not find the simulated VEK that was streaming");
    }
  }
  if (streaming.empty()) return;
  report.add({.figure = "3. Discovery of a VEK that was streaming its reports: from the open to found, ms (median)",
              .measured = cell(streaming),
              .baseline = "",
              .target = "< 3000 ms",
              .met = percentile(streaming, 100.0) < 3000.0});
}

}  // namespace vek::bench
