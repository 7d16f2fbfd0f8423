// No device for a while: the page keeps searching (and nothing is opened); then the VEK is
// plugged in and the page moves on by itself to the settings.
#include <algorithm>

#include "end_to_end_test.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

class DeviceAppears : public EndToEndTest {};

TEST_F(DeviceAppears, SearchesUntilTheVekIsPluggedInThenConnects) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 3.0.1", .settings = {0, 0, 0, 2}});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({}, {}));

  ASSERT_TRUE(program().wait_for_line("port=-", 30s, 3)) << "three rounds of searching";
  const auto searching = screen().wait_for(shows_status_pane);
  ASSERT_TRUE(searching);
  keep(*searching, "searching");
  EXPECT_TRUE(vek.received_frames().empty());

  std::string failure;
  ASSERT_TRUE(program().run_in_namespace(ports.plug_in_commands({port}), &failure)) << failure;
  wait_for_settings_pane(false, "settings");
  ASSERT_FALSE(HasFailure());

  const Lines lines = program().output_lines();
  const auto found = std::find(lines.begin(), lines.end(), "USB serial device on " + port);
  ASSERT_NE(found, lines.end()) << describe(lines);
  EXPECT_GE(found - lines.begin(), 3);
  EXPECT_TRUE(std::all_of(lines.begin(), found, [](const std::string& line) { return line == "port=-"; }))
      << describe(lines);
  EXPECT_EQ(Lines(found, lines.end()), typical_run_lines(port, "VEK 3.0.1", 0, 2)) << describe(lines);

  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

}  // namespace
}  // namespace vek::test
