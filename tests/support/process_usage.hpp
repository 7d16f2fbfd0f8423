#pragma once
// What this process costs the machine, for tests that must show that waiting spends no
// processor time and that memory settles once a burst of work is over.
#include <chrono>
#include <cstddef>

namespace vek::test {

// Processor time used so far by all threads of this process.
std::chrono::nanoseconds process_cpu_time();

// Resident set size of this process, in bytes (0 when the system does not say).
std::size_t resident_bytes();

// Processor time spent by the process while the action ran, as a share of the wall-clock
// time it took: about 1 for a thread that spins, close to 0 for threads that wait.
template <typename Action>
double cpu_share_during(Action action) {
  const auto cpu_before = process_cpu_time();
  const auto wall_before = std::chrono::steady_clock::now();
  action();
  const auto wall = std::chrono::steady_clock::now() - wall_before;
  const auto cpu = process_cpu_time() - cpu_before;
  return wall.count() > 0 ? std::chrono::duration<double>(cpu).count() / std::chrono::duration<double>(wall).count()
                          : 0.0;
}

}  // namespace vek::test
