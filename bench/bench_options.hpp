#pragma once
#include <set>
#include <string>

namespace vek::bench {

struct BenchOptions {
  // Tiny sizes and short runs, so that the benchmark is exercised in CI; no figure is
  // judged against its target.
  bool smoke = false;
  // Where the program's own diagnostic lines go; empty: they are dropped.
  std::string log_path;
  // That log, open: the standard error of the programs the benchmark starts.
  int diagnostics_fd = 2;
  // Figure numbers to run (1 to 10); empty: all.
  std::set<int> figures;

  // How long the soak streams.
  int soak_minutes = 10;

  bool wants(int figure) const { return figures.empty() || figures.contains(figure); }
};

}  // namespace vek::bench
