// Searching with no VEK, as a desktop left open on "Searching for VEK..." does for hours:
// the page's "discover" twice a second, against the machine's own tty list and against
// fake lists of 5, 68 and 300 virtual terminals, each beside a bare WebKitGTK window in the
// same run. Processor time to the nanosecond (the scheduler's count), over 30 s each.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "fake_usb_serial_ports.hpp"
#include "figures.hpp"
#include "namespaced_program.hpp"
#include "support/process_tree.hpp"
#include "support/child_process.hpp"
#include "stats.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

struct Searching {
  double tree_share = 0;  // of one core
  double host_share = 0;
  std::size_t rounds = 0;  // "discover" commands answered
  double host_us_per_round = 0;
};

// Waits for the first answer, lets the start settle, then counts.
std::optional<Searching> measure(test::ChildProcess& program, std::string_view first_line, Seconds settle,
                                 Seconds duration) {
  if (!program.wait_for_line(first_line, Clock::now() + std::chrono::seconds(60))) return std::nullopt;
  program.drain_for(std::chrono::duration_cast<std::chrono::milliseconds>(settle));
  const auto before = test::sample_process_tree(program.pid());
  const auto started = Clock::now();
  const std::size_t rounds =
      program.drain_for(std::chrono::duration_cast<std::chrono::milliseconds>(duration), "port=");
  const auto after = test::sample_process_tree(program.pid());
  const Seconds wall = Clock::now() - started;
  if (before.empty() || after.empty()) return std::nullopt;
  const Seconds host = test::precise_cpu_between({before.front()}, {after.front()});
  return Searching{test::precise_cpu_between(before, after) / wall, host / wall, rounds,
                   rounds > 0 ? host.count() * 1e6 / static_cast<double>(rounds) : 0};
}

// Two programs over the same time, so that whatever else the machine does weighs on both
// alike: each waits for its first answer, then both settle and are counted together.
std::optional<std::pair<Searching, Searching>> measure_side_by_side(test::ChildProcess& first, test::ChildProcess& second,
                                                                    Seconds settle, Seconds duration) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  if (!first.wait_for_line("port=", deadline) || !second.wait_for_line("port=", deadline)) return std::nullopt;
  first.drain_for(std::chrono::duration_cast<std::chrono::milliseconds>(settle));
  second.drain_for(std::chrono::milliseconds(1));
  const auto first_before = test::sample_process_tree(first.pid());
  const auto second_before = test::sample_process_tree(second.pid());
  const auto started = Clock::now();
  const std::size_t first_rounds =
      first.drain_for(std::chrono::duration_cast<std::chrono::milliseconds>(duration), "port=");
  const auto first_after = test::sample_process_tree(first.pid());
  const auto second_after = test::sample_process_tree(second.pid());
  const Seconds wall = Clock::now() - started;
  // The second's lines of that time wait in its pipe.
  const std::size_t second_rounds = second.drain_for(std::chrono::milliseconds(50), "port=");
  if (first_before.empty() || first_after.empty() || second_before.empty() || second_after.empty()) return std::nullopt;
  const auto searching = [&](const auto& before, const auto& after, std::size_t rounds) {
    const Seconds host = test::precise_cpu_between({before.front()}, {after.front()});
    return Searching{test::precise_cpu_between(before, after) / wall, host / wall, rounds,
                     rounds > 0 ? host.count() * 1e6 / static_cast<double>(rounds) : 0};
  };
  return std::pair{searching(first_before, first_after, first_rounds),
                   searching(second_before, second_after, second_rounds)};
}

std::string percent(double share) { return fixed(share * 100.0, 2) + " %"; }

// The instructions a program under callgrind has run so far, all its threads together:
// callgrind_control's "Th N  1,234,567" lines (or the one line of a single thread).
std::optional<double> instructions_so_far(pid_t pid) {
  const test::CommandResult asked = test::run_command({"callgrind_control", "-e", "Ir", std::to_string(pid)});
  if (asked.exit_status != 0) return std::nullopt;
  std::istringstream lines(asked.output);
  bool totals = false;
  double sum = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Totals:") != std::string::npos) {
      totals = true;
      continue;
    }
    if (!totals) continue;
    std::string digits;
    for (const char c : line.substr(line.find_last_of(' ', line.find_last_not_of(' ')) + 1)) {
      if (c >= '0' && c <= '9') digits += c;
    }
    if (!digits.empty()) sum += std::stod(digits);
  }
  if (!totals) return std::nullopt;
  return sum;
}

// Instructions per "discover" round of a program under callgrind: counted on the host
// process alone (callgrind follows no child, so not the web process), between two
// readings of its counters, over the rounds answered in between. Instruction counts are
// the same on a busy machine and a quiet one, where processor time is not.
std::optional<double> instructions_per_round(const std::vector<std::string>& program, int diagnostics_fd,
                                             Seconds settle, Seconds duration) {
  std::vector<std::string> command{"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
  command.insert(command.end(), program.begin(), program.end());
  try {
    test::ChildProcess child = test::start_piped(command, diagnostics_fd);
    // Everything runs some fifty times slower under callgrind, the start above all.
    if (!child.wait_for_line("port=", Clock::now() + std::chrono::seconds(300))) return std::nullopt;
    child.drain_for(std::chrono::duration_cast<std::chrono::milliseconds>(settle));
    const auto before = instructions_so_far(child.pid());
    const std::size_t rounds =
        child.drain_for(std::chrono::duration_cast<std::chrono::milliseconds>(duration), "port=");
    const auto after = instructions_so_far(child.pid());
    if (!before || !after || rounds == 0) return std::nullopt;
    return (*after - *before) / static_cast<double>(rounds);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void searching_figure(const BenchOptions& options, Report& report) {
  const Seconds settle(options.smoke ? 1.0 : 6.0);
  const Seconds duration(options.smoke ? 2.0 : 30.0);
  const std::string binary = VEK_CONFIG_BINARY;

  std::optional<Searching> bare;
  try {
    test::ChildProcess window = test::start_piped({VEK_BARE_WEBVIEW_BINARY}, options.diagnostics_fd);
    bare = measure(window, "loaded", settle, duration);
  } catch (const std::exception&) {
  }
  if (!bare) {
    report.fail("the bare WebKitGTK window did not start");
    return;
  }

  std::size_t own_ttys = 0;
  {
    std::error_code ignored;
    for (std::filesystem::directory_iterator entry("/sys/class/tty", ignored), end; !ignored && entry != end;
         entry.increment(ignored)) {
      ++own_ttys;
    }
  }
  const auto add_beside = [&](const std::string& list, const Searching& searching) {
    const double tree_ratio = searching.tree_share / bare->tree_share;
    const double host_ratio = searching.host_share / bare->host_share;
    report.add({.figure = "5. Searching (no device), " + list + ", over " + fixed(duration.count(), 0) +
                          " s: whole tree / bare window's tree, % of one core (" + percent(searching.tree_share) +
                          " / " + percent(bare->tree_share) + ")",
                .measured = fixed(tree_ratio, 2),
                .baseline = "",
                .target = "",
                .met = std::nullopt});
    report.add({.figure = "5. ... host process / bare window's (" + percent(searching.host_share) + " / " +
                          percent(bare->host_share) + ")",
                .measured = fixed(host_ratio, 2),
                .baseline = "",
                .target = "",
                .met = std::nullopt});
  };

  // The floor: the least a WebKitGTK program with the searching page's rhythm costs,
  // running at the same time as vek-config on the machine's own tty list, three times.
  const std::string own_list = "the machine's own tty list (" + std::to_string(own_ttys) + " entries)";
  for (int run = 1; run <= 3; ++run) {
    std::optional<std::pair<Searching, Searching>> measured;
    try {
      test::ChildProcess program = test::start_piped({binary}, options.diagnostics_fd);
      test::ChildProcess rhythm = test::start_piped({VEK_BARE_WEBVIEW_BINARY, "--searching"}, options.diagnostics_fd);
      measured = measure_side_by_side(program, rhythm, settle, duration);
    } catch (const std::exception&) {
    }
    if (!measured) {
      report.fail("vek-config or the floor program printed no \"port=\" line within 60 s");
      return;
    }
    const Searching* own = &measured->first;
    const Searching* floor = &measured->second;
    if (run == 1) add_beside(own_list, *own);
    const double tree_ratio = own->tree_share / floor->tree_share;
    const double host_ratio = own->host_share / floor->host_share;
    report.add({.figure = "5. Searching, " + own_list + ", run " + std::to_string(run) +
                          " of 3: whole tree / the floor's (a WebKitGTK program with the page's rhythm), % of one "
                          "core (" + percent(own->tree_share) + " / " + percent(floor->tree_share) + ")",
                .measured = fixed(tree_ratio, 2),
                .baseline = "",
                .target = "<= 1.2",
                .met = tree_ratio <= 1.2});
    report.add({.figure = "5. ... host process / the floor's (" + percent(own->host_share) + " / " +
                          percent(floor->host_share) + "; " + fixed(own->host_us_per_round, 0) + " / " +
                          fixed(floor->host_us_per_round, 0) + " us a round)",
                .measured = fixed(host_ratio, 2),
                .baseline = "",
                .target = "<= 1.2",
                .met = host_ratio <= 1.2});
  }

  // The same in instructions, which a busy machine does not change: vek-config's host
  // against the floor program's host. Not in the smoke run: under callgrind each of the two
  // WebKitGTK programs takes over a minute to start.
  if (options.smoke) {
    report.note("Figure 5 in instructions: not in the smoke run.");
  } else if (!test::find_program("callgrind_control")) {
    report.note("Figure 5 in instructions: valgrind's callgrind_control is not installed.");
  } else {
    const Seconds counted(20.0);
    const auto own = instructions_per_round({binary}, options.diagnostics_fd, settle, counted);
    const auto floor = instructions_per_round({VEK_BARE_WEBVIEW_BINARY, "--searching"}, options.diagnostics_fd, settle,
                                              counted);
    if (!own || !floor) {
      report.fail("vek-config or the floor program under callgrind gave no count of instructions");
      return;
    }
    const double ratio = *own / *floor;
    report.add({.figure = "5. Searching, " + own_list + ": host's instructions per round / the floor's host's (" +
                          fixed(*own / 1e6, 2) + " / " + fixed(*floor / 1e6, 2) + " million, callgrind)",
                .measured = fixed(ratio, 2),
                .baseline = "",
                .target = "<= 1.2",
                .met = ratio <= 1.2});
  }

  // The same with fake lists of virtual terminals, in a mount namespace of its own.
  if (::geteuid() != 0) {
    report.note("Figure 5: not root, so no fake tty lists (they need a private mount namespace).");
    return;
  }
  std::vector<std::pair<int, Searching>> per_size;
  for (const int ttys : {5, 68, 300}) {
    test::FakeUsbSerialPorts ports;
    test::ChildProcess program = test::start_piped(
        test::in_private_mount_namespace(ports.namespace_setup_commands() + "\n" + ports.virtual_terminals_commands(ttys),
                                         binary, {}),
        options.diagnostics_fd);
    const auto searching = measure(program, "port=", settle, duration);
    if (!searching) {
      report.fail("vek-config with " + std::to_string(ttys) + " fake ttys printed no \"port=\" line within 60 s");
      return;
    }
    per_size.emplace_back(ttys, *searching);
    if (ttys == 300) add_beside("a fake list of 300 ttys", *searching);
  }
  std::string costs;
  for (const auto& [ttys, searching] : per_size) {
    if (!costs.empty()) costs += " / ";
    costs += fixed(searching.host_us_per_round, 0);
  }
  const double growth = per_size.back().second.host_us_per_round / per_size.front().second.host_us_per_round;
  report.add({.figure = "5. Host processor time per \"discover\" round, us, at 5 / 68 / 300 ttys (" + costs +
                        "): 300 / 5",
              .measured = fixed(growth, 2),
              .baseline = "",
              .target = "<= 1.2",
              .met = growth <= 1.2});
}

}  // namespace vek::bench
