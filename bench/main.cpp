// Benchmarks the utility's own components against the simulated VEK, which emulates the
// wire time of its 115200 bit/s line, and prints one table. Every figure is taken in this
// run, beside the same work with the worker's early wake-up switched off.
//
//   vek_bench [--smoke] [--log FILE] [--figure N]... [--soak-minutes N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "bench_options.hpp"
#include "diagnostics_log.hpp"
#include "figures.hpp"
#include "quiet.hpp"
#include "report.hpp"

namespace {

using vek::bench::BenchOptions;

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(file >> one >> five >> fifteen)) return "unknown";
  return one + ", " + five + ", " + fifteen;
}

void usage() {
  std::fprintf(stderr, "usage: vek_bench [--smoke] [--log FILE] [--figure N]... [--soak-minutes N]\n");
  std::exit(2);
}

BenchOptions parse(int argc, char** argv) {
  BenchOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--smoke") {
      options.smoke = true;
    } else if (argument == "--log" && i + 1 < argc) {
      options.log_path = argv[++i];
    } else if (argument == "--soak-minutes" && i + 1 < argc) {
      options.soak_minutes = std::max(2, std::atoi(argv[++i]));
    } else if (argument == "--figure" && i + 1 < argc) {
      const int figure = std::atoi(argv[++i]);
      if (figure < 1 || figure > 10) usage();
      options.figures.insert(figure);
    } else {
      usage();
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options = parse(argc, argv);
  try {
    const vek::bench::DiagnosticsLog diagnostics(options.log_path);
    options.diagnostics_fd = diagnostics.fd();
    std::FILE* out = stdout;
    std::fprintf(out, "VEK benchmark%s: simulated VEK with the wire time of 115200 bit/s 8N1 "
                 "(11,520 bytes/s each way)\n", options.smoke ? " (smoke run: tiny sizes, no targets judged)" : "");
    std::fflush(out);
    const std::string start_load = load_average();

    vek::bench::Report report(options.smoke);
    // Each figure starts from a quiet state: what an earlier one left running (a page's
    // web processes, threads winding down) must not be measured with it. The smoke run
    // judges nothing, so it does not wait.
    const auto figure = [&](int number, void (*run)(const BenchOptions&, vek::bench::Report&)) {
      if (!options.wants(number)) return;
      if (!options.smoke) {
        if (const std::string waited = vek::bench::wait_for_quiet(); !waited.empty()) {
          report.note("Figure " + std::to_string(number) + ": " + waited + ".");
        }
      }
      run(options, report);
    };
    figure(1, vek::bench::firmware_update_figure);
    figure(2, vek::bench::read_settings_figure);
    figure(3, vek::bench::discovery_figure);
    figure(4, vek::bench::motion_figure);
    figure(5, vek::bench::idle_worker_figure);
    figure(5, vek::bench::program_figure);
    figure(5, vek::bench::searching_figure);
    figure(6, vek::bench::replug_figure);
    figure(7, vek::bench::soak_figure);
    figure(8, vek::bench::ping_figure);
    figure(9, vek::bench::neighbour_figure);
    figure(10, vek::bench::stray_byte_figure);
    // The machine is shared: how busy it was belongs with the figures.
    report.note("Load average (1, 5, 15 min) at the start: " + start_load + "; at the end: " + load_average() + ".");
    report.print(out);
    return report.failed() ? 1 : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vek_bench: %s\n", error.what());
    return 1;
  }
}
