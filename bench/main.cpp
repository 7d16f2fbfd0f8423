// Benchmarks the utility's own components against the simulated VEK, which emulates the
// wire time of its 115200 bit/s line, and prints one table. Every figure is taken in this
// run, beside the same work with the worker's early wake-up switched off.
//
//   vek_bench [--smoke] [--log FILE] [--figure N]...
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "bench_options.hpp"
#include "diagnostics_redirect.hpp"
#include "figures.hpp"
#include "report.hpp"

namespace {

using vek::bench::BenchOptions;

void usage() {
  std::fprintf(stderr, "usage: vek_bench [--smoke] [--log FILE] [--figure N]...\n");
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
    } else if (argument == "--figure" && i + 1 < argc) {
      const int figure = std::atoi(argv[++i]);
      if (figure < 1 || figure > 5) usage();
      options.figures.insert(figure);
    } else {
      usage();
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchOptions options = parse(argc, argv);
  try {
    vek::bench::DiagnosticsRedirect diagnostics(options.log_path);
    std::FILE* out = diagnostics.table();
    std::fprintf(out, "VEK benchmark%s: simulated VEK with the wire time of 115200 bit/s 8N1 "
                 "(11,520 bytes/s each way)\n", options.smoke ? " (smoke run: tiny sizes, no targets judged)" : "");
    std::fflush(out);

    vek::bench::Report report(options.smoke);
    if (options.wants(1)) vek::bench::firmware_update_figure(options, report);
    if (options.wants(2)) vek::bench::read_settings_figure(options, report);
    if (options.wants(5)) vek::bench::idle_worker_figure(options, report);
    report.print(out);
    return report.failed() ? 1 : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vek_bench: %s\n", error.what());
    return 1;
  }
}
