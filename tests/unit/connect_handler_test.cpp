// The "connect" command: its line, the connection and the page call.
#include <gtest/gtest.h>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "support/recording_page_link.hpp"
#include "support/output_capture.hpp"

namespace vek {
namespace {

using sim::SimulatedVek;

class ConnectHandlerTest : public testing::Test {
 protected:
  // Runs the command as the page would send it; returns the lines it printed (a new
  // worker's lines left out: it starts with the motion-test stop at once).
  std::string run(std::string_view command) {
    std::string printed;
    for (const std::string& line : test::host_lines_of([&] { handle_command(window, state, command); })) {
      printed += line + "\n";
    }
    return printed;
  }
  sim::SimulatedVek device;
  sim::SimulatedVek other;
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  test::RecordingPageLink window;
};

TEST_F(ConnectHandlerTest, ConnectsOnceAndTellsThePageEveryTime) {
  const std::string port = device.port_path();
  EXPECT_EQ(run("connect:" + port), "Connect to " + port + "\nConnect...\n");
  ASSERT_TRUE(state.device);
  EXPECT_EQ(state.device->port_name(), port);

  // Again, and then for another port: the held device stays, the page hears each name.
  EXPECT_EQ(run("connect:" + port), "Connect to " + port + "\n");
  EXPECT_EQ(run("connect:" + other.port_path()), "Connect to " + other.port_path() + "\n");
  ASSERT_TRUE(state.device);
  EXPECT_EQ(state.device->port_name(), port);

  EXPECT_EQ(window.scripts, (std::vector<std::string>{"vek.connected(\"" + port + "\")",
                                                      "vek.connected(\"" + port + "\")",
                                                      "vek.connected(\"" + other.port_path() + "\")"}));
}

TEST_F(ConnectHandlerTest, PortThatCannotBeOpenedStillAnswersThePage) {
  const struct {
    std::string argument;
    std::string script;
  } cases[] = {
      {"", R"(vek.connected(""))"},
      {"/dev/vek-missing", R"(vek.connected("/dev/vek-missing"))"},
      {"/dev/x\"y\\z\n", R"(vek.connected("/dev/x\"y\\z\u000a"))"},
  };
  for (const auto& c : cases) {
    window.scripts.clear();
    EXPECT_EQ(run("connect:" + c.argument), "Connect to " + c.argument + "\nConnect...\n") << c.argument;
    EXPECT_FALSE(state.device) << c.argument;
    EXPECT_EQ(window.scripts, std::vector<std::string>{c.script}) << c.argument;
  }
}

}  // namespace
}  // namespace vek
