#pragma once
// The benchmark's figures; each adds its rows to the report.
#include "bench_options.hpp"
#include "report.hpp"

namespace vek::bench {

void firmware_update_figure(const BenchOptions& options, Report& report);
void read_settings_figure(const BenchOptions& options, Report& report);
// CPU used in-process while a connected device stays silent.
void idle_worker_figure(const BenchOptions& options, Report& report);

}  // namespace vek::bench
