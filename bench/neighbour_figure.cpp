// A neighbour's minute: the real vek-config searching for a minute beside three boards on
// the VEK's USB bridge that are no VEK, side by side in one run: one that answers something
// else, one that says nothing, and one that another program holds open without a lock. How
// often it opened each port (each open raises the port's DTR and RTS lines, which resets
// many a board), counted from the kernel's own notices, and how many bytes it wrote to
// each. And the time from a VEK's port appearing to the VEK found, beside two silent boards
// and alone, in two programs at the same time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_usb_serial_ports.hpp"
#include "figures.hpp"
#include "namespaced_program.hpp"
#include "sim/simulated_vek.hpp"
#include "stats.hpp"
#include "support/child_process.hpp"
#include "support/open_counter.hpp"
#include "support/port_holder.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// A board on the bridge and what reached it.
struct Board {
  explicit Board(sim::SimConfig config) : sim(std::move(config)), opens(sim.port_path()) {}
  sim::SimulatedVek sim;
  test::OpenCounter opens;
};

// vek-config in a namespace of its own where `plugged` are the ports from the start.
test::ChildProcess start_program(test::FakeUsbSerialPorts& ports, const std::vector<std::string>& plugged,
                                 const BenchOptions& options) {
  std::string setup = ports.namespace_setup_commands();
  if (!plugged.empty()) setup += "\n" + ports.plug_in_commands(plugged);
  return test::start_piped(test::in_private_mount_namespace(setup, VEK_CONFIG_BINARY, {}), options.diagnostics_fd);
}

// Runs the shell commands in the program's namespace, to their end.
bool run_in_namespace(const test::ChildProcess& program, const std::string& commands, const BenchOptions& options) {
  test::ChildProcess run = test::start_piped(
      {"nsenter", "--target", std::to_string(program.pid()), "--mount", "--", "/bin/sh", "-c", commands},
      options.diagnostics_fd);
  const auto status = run.wait(std::chrono::seconds(10));
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

struct Minute {
  std::size_t opens_other, opens_silent, opens_held;
  std::size_t bytes_other, bytes_silent, bytes_held;
  std::string held_speed;
};

std::optional<Minute> neighbours_minute(const BenchOptions& options, std::chrono::seconds length) {
  Board other({.version = "GPS 4.2", .wire_time = true});
  Board silent({.silent = true, .wire_time = true});
  Board held({.version = "VEK 2.1.0", .wire_time = true});
  test::PortHolder holder(held.sim.port_path(), {.lock = false, .speed = "9600"});
  const std::size_t holders_own_opens = held.opens.opens();
  test::FakeUsbSerialPorts ports;
  const std::vector<std::string> plugged{ports.add(other.sim.port_path()), ports.add(silent.sim.port_path()),
                                         ports.add(held.sim.port_path())};
  test::ChildProcess program = start_program(ports, plugged, options);
  // From the program's start: its first search begins as soon as its page has loaded. A
  // round that waits on a silent board takes longer than a second, so whether it searched
  // is counted over the whole time, not looked for after it.
  const std::size_t rounds = program.drain_for(std::chrono::duration_cast<std::chrono::milliseconds>(length), "port=");
  if (rounds == 0) return std::nullopt;
  return Minute{other.opens.opens(),     silent.opens.opens(),    held.opens.opens() - holders_own_opens,
                other.sim.bytes_received(), silent.sim.bytes_received(), held.sim.bytes_received(),
                holder.speed()};
}

// The port appearing to the program's "port=" line for it, beside two silent boards and
// alone, the two programs plugged in at the same moment.
struct PlugToFound {
  Milliseconds beside_silent, alone;
};

std::optional<PlugToFound> plug_to_found(const BenchOptions& options, std::chrono::milliseconds settle) {
  Board first({.silent = true, .wire_time = true});
  Board second({.silent = true, .wire_time = true});
  Board vek_beside({.version = "VEK 2.1.0", .wire_time = true});
  Board vek_alone({.version = "VEK 2.1.0", .wire_time = true});
  test::FakeUsbSerialPorts beside_ports, alone_ports;
  const std::vector<std::string> silent{beside_ports.add(first.sim.port_path()),
                                        beside_ports.add(second.sim.port_path())};
  const std::string beside_port = beside_ports.add(vek_beside.sim.port_path());
  const std::string alone_port = alone_ports.add(vek_alone.sim.port_path());
  test::ChildProcess beside = start_program(beside_ports, silent, options);
  test::ChildProcess alone = start_program(alone_ports, {}, options);
  const auto started_by = Clock::now() + std::chrono::seconds(60);
  if (!beside.wait_for_line("port=", started_by) || !alone.wait_for_line("port=", started_by)) return std::nullopt;
  beside.drain_for(settle);
  alone.drain_for(std::chrono::milliseconds(1));

  if (!run_in_namespace(beside, beside_ports.plug_in_commands({beside_port}), options)) return std::nullopt;
  const auto beside_plugged = Clock::now();
  if (!run_in_namespace(alone, alone_ports.plug_in_commands({alone_port}), options)) return std::nullopt;
  const auto alone_plugged = Clock::now();
  const auto found_by = Clock::now() + std::chrono::seconds(10);
  const auto beside_found = beside.wait_for_line("port=" + beside_port, found_by);
  const auto alone_found = alone.wait_for_line("port=" + alone_port, found_by);
  if (!beside_found || !alone_found) return std::nullopt;
  return PlugToFound{beside_found->read_at - beside_plugged, alone_found->read_at - alone_plugged};
}

}  // namespace

void neighbour_figure(const BenchOptions& options, Report& report) {
  if (::geteuid() != 0) {
    report.note("Figure 9: not running as root, so no fake USB ports (they need a private mount namespace).");
    return;
  }
  const std::chrono::seconds length(options.smoke ? 6 : 60);
  std::optional<Minute> minute;
  try {
    minute = neighbours_minute(options, length);
  } catch (const std::exception& error) {
    report.fail(std::string("neighbour's minute: ") + error.what());
    return;
  }
  if (!minute) {
    report.fail("neighbour's minute: vek-config did not search");
    return;
  }
  const std::string seconds = std::to_string(length.count()) + " s";
  report.add({.figure = "9. A neighbour's minute: opens in " + seconds +
                        " of searching, a board that answers otherwise / a silent one / one another program holds",
              .measured = std::to_string(minute->opens_other) + " / " + std::to_string(minute->opens_silent) + " / " +
                          std::to_string(minute->opens_held),
              .baseline = "about 34 / 34 / 34 before",
              .target = "2 / <= 25 / 0",
              .met = minute->opens_other == 2 && minute->opens_silent <= 25 && minute->opens_held == 0});
  report.add({.figure = "9. ... bytes written to each; the held port's speed at the end (its program set 9600)",
              .measured = std::to_string(minute->bytes_other) + " / " + std::to_string(minute->bytes_silent) + " / " +
                          std::to_string(minute->bytes_held) + "; " + minute->held_speed,
              .baseline = "",
              .target = "3 a request / 0; 9600",
              .met = minute->bytes_held == 0 && minute->held_speed == "9600"});

  const int repetitions = options.smoke ? 1 : 5;
  std::vector<double> beside, alone;
  for (int i = 0; i < repetitions; ++i) {
    // Different phases of the silent boards' pauses.
    const std::chrono::milliseconds settle(options.smoke ? 1500 : 3000 + 1100 * i);
    std::optional<PlugToFound> timed;
    try {
      timed = plug_to_found(options, settle);
    } catch (const std::exception& error) {
      report.fail(std::string("plug to found: ") + error.what());
      return;
    }
    if (!timed) {
      report.fail("plug to found: a VEK plugged in was not found within 10 s");
      return;
    }
    beside.push_back(timed->beside_silent.count());
    alone.push_back(timed->alone.count());
  }
  const double worst = *std::max_element(beside.begin(), beside.end());
  report.add({.figure = "9. A VEK plugged in beside two silent boards: port appearing to found, ms, median (worst) "
                        "over " + std::to_string(repetitions) + "; alone, beside it, median",
              .measured = fixed(median(beside), 0) + " (" + fixed(worst, 0) + ")",
              .baseline = fixed(median(alone), 0) + " alone",
              .target = "< 1000 ms",
              .met = worst < 1000.0});
}

}  // namespace vek::bench
