/*
 * Reads this process's own processor time from the system clock and its resident memory from
 * /proc, giving zero when a reading fails.
 */
#include "support/process_usage.hpp"

#include <time.h>
#include <unistd.h>

#include <fstream>

namespace vek::test {

std::chrono::nanoseconds process_cpu_time() {
  timespec now{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return {};
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::size_t resident_bytes() {
  // statm: total program size, then resident pages.
  std::ifstream statm("/proc/self/statm");
  std::size_t total_pages = 0, resident_pages = 0;
  if (!(statm >> total_pages >> resident_pages)) return 0;
  // statm counts pages, not bytes: 500 pages of 4096 bytes give 2048000.
  return resident_pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace vek::test
