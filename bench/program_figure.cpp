#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fake_usb_serial_ports.hpp"
#include "figures.hpp"
#include "namespaced_program.hpp"
#include "support/process_tree.hpp"
#include "sim/simulated_vek.hpp"
#include "support/child_process.hpp"
#include "stats.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using Milliseconds = std::chrono::duration<double, std::milli>;

struct TreeIdle {
  double cpu_share = 0;  // of one core
  std::size_t peak_resident_kib = 0;
  std::size_t processes = 0;
};

// Samples the program's process tree over an idle stretch; the peak memory is read at
// its end, when every helper process has long been running.
TreeIdle measure_idle(test::ChildProcess& program, Seconds duration) {
  program.drain_for(std::chrono::milliseconds(1000));  // let the start settle
  const auto before = test::sample_process_tree(program.pid());
  const auto wall_before = Clock::now();
  program.drain_for(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
  const auto after = test::sample_process_tree(program.pid());
  const Seconds wall = Clock::now() - wall_before;
  return {test::cpu_between(before, after) / wall, test::total_peak_resident_kib(after), after.size()};
}

std::string mib(std::size_t kib) { return fixed(static_cast<double>(kib) / 1024.0, 1); }

// One start of a program whose window shows a page: how long until the page's first
// message reached the program (the line it prints for it), and the memory of its process
// tree once it has settled.
struct WindowStart {
  double first_message_ms = 0;
  std::size_t pss_kib = 0;
  std::size_t rss_kib = 0;
};

std::optional<WindowStart> start_window(const std::vector<std::string>& argv, std::string_view first_line,
                                        int error_output) {
  test::ChildProcess program = test::start_piped(argv, error_output);
  const auto line = program.wait_for_line(first_line, Clock::now() + std::chrono::seconds(60));
  if (!line) return std::nullopt;
  program.drain_for(std::chrono::milliseconds(2000));  // every helper process up and idle
  const auto tree = test::sample_process_tree(program.pid());
  return WindowStart{Milliseconds(line->read_at - program.started_at()).count(), test::total_proportional_kib(tree),
                     test::total_resident_kib(tree)};
}

}  // namespace

void program_figure(const BenchOptions& options, Report& report) {
  const Seconds idle(options.smoke ? 1.0 : 10.0);
  const std::string binary = VEK_CONFIG_BINARY;

  // vek-config against a bare WebKitGTK window showing a tiny page, started in turns so
  // that both meet the same machine. vek-config's first message is the page's "discover"
  // ("port=-": no device); the bare window's its one script message.
  const int starts = options.smoke ? 1 : 5;
  std::vector<double> program_ms, bare_ms, program_pss, bare_pss, program_rss, bare_rss;
  for (int i = 0; i < starts; ++i) {
    const auto program = start_window({binary}, "port=", options.diagnostics_fd);
    const auto bare = start_window({VEK_BARE_WEBVIEW_BINARY}, "loaded", options.diagnostics_fd);
    if (!program || !bare) {
      report.fail(std::string(!program ? "vek-config printed no \"port=\" line" : "the bare window sent no message") +
                  " within 60 s");
      return;
    }
    program_ms.push_back(program->first_message_ms);
    bare_ms.push_back(bare->first_message_ms);
    program_pss.push_back(static_cast<double>(program->pss_kib));
    bare_pss.push_back(static_cast<double>(bare->pss_kib));
    program_rss.push_back(static_cast<double>(program->rss_kib));
    bare_rss.push_back(static_cast<double>(bare->rss_kib));
  }
  const double start_ratio = median(program_ms) / median(bare_ms);
  report.add({.figure = "5. Start-up to the page's first message: vek-config (\"discover\") / a bare WebKitGTK "
                        "window, median of " + std::to_string(starts) + " each (ms: " + fixed(median(program_ms), 0) +
                        " / " + fixed(median(bare_ms), 0) + ")",
              .measured = fixed(start_ratio, 2),
              .baseline = "",
              .target = "<= 1.0",
              .met = start_ratio <= 1.0});
  const double pss_ratio = median(program_pss) / median(bare_pss);
  report.add({.figure = "5. Process tree memory, searching: PSS of vek-config / of the bare window (MiB: " +
                        mib(static_cast<std::size_t>(median(program_pss))) + " / " +
                        mib(static_cast<std::size_t>(median(bare_pss))) + "; RSS " +
                        mib(static_cast<std::size_t>(median(program_rss))) + " / " +
                        mib(static_cast<std::size_t>(median(bare_rss))) + ")",
              .measured = fixed(pss_ratio, 2),
              .baseline = "",
              .target = "<= 0.8",
              .met = pss_ratio <= 0.8});

  // Without a device: the page asks for "discover" at load and every 500 ms after each
  // answer, and with no qualifying port the only line is "port=-".
  std::optional<TreeIdle> searching;
  try {
    test::ChildProcess program = test::start_piped({binary}, options.diagnostics_fd);
    if (!program.wait_for_line("port=", Clock::now() + std::chrono::seconds(60))) {
      report.fail("vek-config printed no \"port=\" line (it ended, or 60 s passed)");
      return;
    }
    searching = measure_idle(program, idle);
  } catch (const std::exception& error) {
    report.fail(std::string("vek-config could not be started: ") + error.what());
    return;
  }
  report.add({.figure = "5. vek-config searching (no device), whole process tree: CPU, % of one core over " +
                        fixed(idle.count(), 0) + " s",
              .measured = fixed(searching->cpu_share * 100.0, 2),
              .baseline = "",
              .target = "< 0.5 %",
              .met = searching->cpu_share < 0.005});

  // With a silent VEK connected: the program finds it behind a fake USB port, reads its
  // settings, and then nothing happens on the line.
  std::optional<TreeIdle> connected;
  std::string why_not;
  if (::geteuid() != 0) {
    why_not = "not running as root, so no fake USB port (it needs a private mount namespace)";
  } else {
    sim::SimulatedVek device(sim::SimConfig{.wire_time = true});
    try {
      test::FakeUsbSerialPorts ports;
      test::ChildProcess program =
          test::start_with_one_usb_port(ports, device.port_path(), binary, options.diagnostics_fd);
      if (program.wait_for_line("settings=", Clock::now() + std::chrono::seconds(30))) {
        connected = measure_idle(program, idle);
      } else {
        why_not = "vek-config read no settings through the fake USB port within 30 s (the port needs "
                  "unshare with CAP_SYS_ADMIN; its standard error is in the --log file)";
      }
    } catch (const std::exception& error) {
      why_not = std::string("the fake USB port could not be set up: ") + error.what();
    }
  }

  if (connected) {
    report.add({.figure = "5. vek-config idle, silent device connected, whole process tree (" +
                          std::to_string(connected->processes) + " processes): CPU, % of one core over " +
                          fixed(idle.count(), 0) + " s",
                .measured = fixed(connected->cpu_share * 100.0, 2),
                .baseline = "",
                .target = "< 1 %",
                .met = connected->cpu_share < 0.01});
  } else {
    report.note("vek-config with a device: " + why_not +
                "; the idle cost with a device connected is the in-process figure only.");
  }
  report.note("vek-config has no switch for the worker's early wake-up, so its rows have no baseline; its "
              "CPU figures count clock ticks of 10 ms per process.");
  const TreeIdle& memory = connected ? *connected : *searching;
  report.add({.figure = std::string("5. Peak resident memory of the process tree (VmHWM summed over ") +
                        std::to_string(memory.processes) + " processes" +
                        (connected ? ", device connected" : ", searching") + "), MiB",
              .measured = mib(memory.peak_resident_kib),
              .baseline = "",
              .target = "",
              .met = std::nullopt});
}

}  // namespace vek::bench
