// Two VEKs and two vek-config windows, both VEKs listed in both: each program asks every
// candidate at once, keeps one VEK and lets the other go at once, so that the other program
// finds it; neither holds both.
#include <sys/wait.h>

#include <algorithm>

#include "end_to_end_test.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

class TwoWindows : public EndToEndTest {};

// The port a program read its settings from: the last one it was told to connect to.
std::string connected_port(const Lines& lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->starts_with("Connect to ")) return line->substr(std::string("Connect to ").size());
  }
  return {};
}

TEST_F(TwoWindows, EachFindsAVekOfItsOwn) {
  sim::SimulatedVek& first = add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}});
  sim::SimulatedVek& second = add_device({.version = "VEK 2.1.1", .settings = {0, 0, 1, 0}});
  const std::vector<std::string> both = {ports.add(first.port_path()), ports.add(second.port_path())};
  ASSERT_NO_FATAL_FAILURE(start(both, {}));
  const std::string settings_line = "settings=VekSettings { firing_mode: 1, wifi_mode: 0, name: \"\" }";
  ASSERT_TRUE(program().wait_for_line(settings_line, 30s)) << describe(program().output_lines());

  // The second window, with the same two ports.
  NamespacedProgram other(VEK_CONFIG_BINARY, ports.namespace_setup_commands() + "\n" + ports.plug_in_commands(both),
                          {}, std::string(VEK_TEST_ARTIFACTS) + "/e2e/TwoWindows-other-stdout.txt");
  ASSERT_TRUE(other.wait_for_line(settings_line, 30s)) << describe(other.output_lines());

  const std::string mine = connected_port(program().output_lines());
  const std::string theirs = connected_port(other.output_lines());
  EXPECT_TRUE(std::find(both.begin(), both.end(), mine) != both.end()) << mine;
  EXPECT_TRUE(std::find(both.begin(), both.end(), theirs) != both.end()) << theirs;
  EXPECT_NE(mine, theirs) << "both read the same VEK";

  // Both centred on the screen, one over the other: closed as their window managers do.
  const auto other_window = x11().wait_for_window(other.pid(), 10s);
  ASSERT_TRUE(other_window);
  x11().request_close(*other_window);
  const auto other_status = other.wait_for_exit(10s);
  ASSERT_TRUE(other_status) << "the other is still running";
  EXPECT_TRUE(WIFEXITED(*other_status) && WEXITSTATUS(*other_status) == 0) << describe_status(*other_status);
  x11().request_close(screen().window());
  expect_exit_status_zero();
}

}  // namespace
}  // namespace vek::test
