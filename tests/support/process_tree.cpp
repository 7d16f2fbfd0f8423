/*
 * Builds a snapshot of a process tree from /proc and works out totals and differences from such
 * snapshots. sample_process_tree first reads the stat line of the processes it finds, then walks
 * down from the root by parent pid and reads the memory and scheduler figures for those in the
 * tree alone. The two cpu functions match processes of two snapshots by pid and name; the totals
 * add up one figure over a single snapshot. Nothing is kept between calls, so the caller holds the
 * snapshots.
 */
#include "support/process_tree.hpp"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace vek::test {

namespace {

struct StatLine {
  pid_t parent = 0;
  std::string name;
  double cpu_ticks = 0;
};

// No value means the process could not be read, which is ordinary when it ends between the listing
// of /proc and this open.
std::optional<StatLine> read_stat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return std::nullopt;
  // The name sits in parentheses and may itself hold spaces and parentheses.
  const auto open = text.find('(');
  // The last ")" ends the name: in "7 (a) b) S 1" the name is "a) b", where the first ")" would
  // cut it to "a".
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  StatLine stat;
  stat.name = text.substr(open + 1, close - open - 1);
  // Skips the ")" and the space after it, so that the state letter comes first.
  std::istringstream fields(text.substr(close + 2));
  // Fields from the third on: state, ppid, pgrp, session, tty_nr, tpgid, flags, minflt,
  // cminflt, majflt, cmajflt, utime, stime.
  std::string state;
  long values[11] = {};
  fields >> state;
  for (long& value : values) fields >> value;
  if (!fields) return std::nullopt;
  stat.parent = static_cast<pid_t>(values[0]);
  stat.cpu_ticks = static_cast<double>(values[9] + values[10]);
  return stat;
}

std::size_t read_peak_resident_kib(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(file, line)) {
    // The label is six characters long, so substr(6) leaves the padded number, and the stream
    // stops before the unit.
    if (line.rfind("VmHWM:", 0) != 0) continue;
    std::istringstream value(line.substr(6));
    std::size_t kib = 0;
    value >> kib;
    return kib;
  }
  // Also the result when the status file cannot be opened or has no such line.
  return 0;
}

// Nanoseconds on a processor, summed over the process's threads that are alive now.
std::chrono::duration<double> read_on_cpu(pid_t pid) {
  double nanoseconds = 0;
  std::error_code ignored;
  // If the task folder is already gone, the error code makes this an empty range and the sum stays
  // 0. A thread whose file cannot be read adds nothing.
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::ifstream file(task.path() / "schedstat");
    double running = 0;
    if (file >> running) nanoseconds += running;
  }
  return std::chrono::duration<double>(nanoseconds / 1e9);
}

struct Rollup {
  std::size_t rss_kib = 0;
  std::size_t pss_kib = 0;
};

Rollup read_rollup(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Rollup rollup;
  std::string line;
  while (std::getline(file, line)) {
    // The colon belongs to the match: smaps_rollup also has lines such as "Pss_Anon:", which must
    // not overwrite the plain figure.
    std::size_t* field = line.rfind("Rss:", 0) == 0 ? &rollup.rss_kib : line.rfind("Pss:", 0) == 0 ? &rollup.pss_kib : nullptr;
    if (field == nullptr) continue;
    std::istringstream value(line.substr(4));
    value >> *field;
  }
  return rollup;
}

}  // namespace

std::vector<ProcessSample> sample_process_tree(pid_t root) {
  const double tick_seconds = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::map<pid_t, StatLine> processes;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number: "1234" passes, while "self" and a name with digits only at
    // its start are skipped.
    if (error != std::errc() || end != name.data() + name.size()) continue;
    if (auto stat = read_stat(pid)) processes.emplace(pid, std::move(*stat));
  }

  std::vector<ProcessSample> tree;
  // Also keeps processes.at below from throwing: pids enter the pending list only as this root or
  // as keys of the map.
  if (!processes.contains(root)) return tree;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    const StatLine& stat = processes.at(pid);
    // The memory and scheduler files are read later than the stat line, so a process that ended in
    // the meantime still gets an entry, with zeros for what could no longer be read.
    const Rollup rollup = read_rollup(pid);
    tree.push_back({pid, stat.name, std::chrono::duration<double>(stat.cpu_ticks * tick_seconds), read_on_cpu(pid),
                    read_peak_resident_kib(pid), rollup.rss_kib, rollup.pss_kib});
    // Parents come from the map filled above, so a child started since then is not in this sample.
    // The list is used as a stack: the root comes out first, then one branch at a time.
    for (const auto& [child, child_stat] : processes) {
      if (child_stat.parent == pid) pending.push_back(child);
    }
  }
  return tree;
}

std::chrono::duration<double> cpu_between(const std::vector<ProcessSample>& before,
                                          const std::vector<ProcessSample>& after) {
  std::chrono::duration<double> used{};
  for (const ProcessSample& now : after) {
    // Stays zero when no earlier sample matches, so a new process counts whole. The name is
    // compared too, so that a reused pid is not charged against the process that had it before.
    std::chrono::duration<double> earlier{};
    for (const ProcessSample& then : before) {
      if (then.pid == now.pid && then.name == now.name) earlier = then.cpu;
    }
    used += now.cpu - earlier;
  }
  return used;
}

std::chrono::duration<double> precise_cpu_between(const std::vector<ProcessSample>& before,
                                                  const std::vector<ProcessSample>& after) {
  const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::chrono::duration<double> used{};
  for (const ProcessSample& now : after) {
    // Both differences run over the same match. With a 0.01 s tick, 0.50 s by ticks against 0.10 s
    // by the scheduler is beyond 0.12 s, so 0.50 is added; 0.11 s against 0.10 s is within it, so
    // the finer 0.10 is.
    std::chrono::duration<double> ticks = now.cpu;
    std::chrono::duration<double> precise = now.on_cpu;
    for (const ProcessSample& then : before) {
      if (then.pid != now.pid || then.name != now.name) continue;
      ticks -= then.cpu;
      precise -= then.on_cpu;
    }
    // Two ticks more by the clock than by the scheduler: a thread's time left with it.
    used += ticks.count() > precise.count() + 2 * tick ? ticks : precise;
  }
  return used;
}

// The processes may have peaked at different moments, so the sum can exceed what the tree held at
// any one time.
std::size_t total_peak_resident_kib(const std::vector<ProcessSample>& tree) {
  std::size_t total = 0;
  for (const ProcessSample& process : tree) total += process.peak_resident_kib;
  return total;
}

// A page shared by several processes of the tree is counted once for each of them here.
std::size_t total_resident_kib(const std::vector<ProcessSample>& tree) {
  std::size_t total = 0;
  for (const ProcessSample& process : tree) total += process.resident_kib;
  return total;
}

std::size_t total_proportional_kib(const std::vector<ProcessSample>& tree) {
  std::size_t total = 0;
  for (const ProcessSample& process : tree) total += process.proportional_kib;
  return total;
}

}  // namespace vek::test
