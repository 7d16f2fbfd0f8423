/*
 * Samples this process's own tree in pairs 300 ms apart until one pair shows no change and next to
 * no processor use. Running out of time is reported in the returned text, not thrown.
 */
#include "quiet.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/process_tree.hpp"
#include "report.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;

std::size_t thread_count() {
  std::size_t count = 0;
  std::error_code ignored;
  // On an error the iterator becomes the end iterator instead of throwing, so an unreadable
  // directory counts as 0 threads.
  for (auto entry = std::filesystem::directory_iterator("/proc/self/task", ignored);
       entry != std::filesystem::directory_iterator(); entry.increment(ignored)) {
    ++count;
  }
  return count;
}

// Comparing ids rather than counts shows one helper replaced by another.
std::vector<pid_t> pids(const std::vector<test::ProcessSample>& tree) {
  std::vector<pid_t> result;
  for (const auto& process : tree) result.push_back(process.pid);
  return result;
}

}  // namespace

std::string wait_for_quiet() {
  const auto started = Clock::now();
  const auto deadline = started + std::chrono::seconds(10);
  bool waited = false;
  std::size_t children = 0;
  double share = 0;
  for (;;) {
    const auto before = test::sample_process_tree(::getpid());
    const std::size_t threads_before = thread_count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto after = test::sample_process_tree(::getpid());
    // Leaves out this process itself; the check keeps an empty sample from wrapping the unsigned
    // size.
    children = after.empty() ? 0 : after.size() - 1;
    // 2 % of 300 ms is 6 ms, so a single 10 ms clock tick (3.3 %) already costs another round.
    share = test::cpu_between(before, after).count() / 0.3;
    // WebKit keeps a closed page's helper processes for the next page; while they come and
    // go or use the processor they are an earlier figure's, idle and unchanged they are not.
    if (pids(before) == pids(after) && thread_count() == threads_before && share < 0.02) break;
    waited = true;
    // Checked only after a busy sample, so a quiet one that ends past the deadline still counts as
    // quiet.
    if (Clock::now() > deadline) {
      return "still not quiet after 10 s (" + std::to_string(children) + " child processes, " + fixed(share * 100, 1) +
             " % of a core)";
    }
  }
  if (!waited) return "";
  return "waited " + fixed(std::chrono::duration<double>(Clock::now() - started).count(), 1) + " s for a quiet start";
}

}  // namespace vek::bench
