#pragma once
// What the kernel says about a process and every process below it (the utility and the
// helper processes its web view starts), read from /proc.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vek::test {

struct ProcessSample {
  pid_t pid = 0;
  std::string name;
  // User plus system time of all its threads, exited ones included, in clock ticks
  // (10 ms on Linux): precise enough for a figure taken over 10 s.
  std::chrono::duration<double> cpu{};
  // The same to the nanosecond, from the scheduler's own count (schedstat), for the
  // threads alive now: a thread that ended takes its share with it.
  std::chrono::duration<double> on_cpu{};
  std::size_t peak_resident_kib = 0;  // VmHWM
  // From smaps_rollup: resident memory, and its proportional share (pages shared between
  // processes counted once over all of them), now.
  std::size_t resident_kib = 0;
  std::size_t proportional_kib = 0;
};

// The process and all its descendants as they are now; empty when it is gone.
std::vector<ProcessSample> sample_process_tree(pid_t root);

// CPU time the tree used between two samples. A process that appeared in between counts
// whole; one that ended in between is lost (idle trees keep their processes).
std::chrono::duration<double> cpu_between(const std::vector<ProcessSample>& before,
                                          const std::vector<ProcessSample>& after);
// The same to the nanosecond where the scheduler's count is whole; where threads ended in
// between (their time gone from it) the clock ticks stand.
std::chrono::duration<double> precise_cpu_between(const std::vector<ProcessSample>& before,
                                                  const std::vector<ProcessSample>& after);

std::size_t total_peak_resident_kib(const std::vector<ProcessSample>& tree);
std::size_t total_resident_kib(const std::vector<ProcessSample>& tree);
std::size_t total_proportional_kib(const std::vector<ProcessSample>& tree);

}  // namespace vek::test
