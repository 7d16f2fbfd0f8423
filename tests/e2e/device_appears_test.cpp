// No device for a while: the page keeps searching (and nothing is opened); then the VEK is
// plugged in and the page moves on by itself to the settings. The program lists the ports
// again only when the system says something came or went, so these also hold it to
// seeing a new port at once, and to asking a listed port again on every search.
#include <algorithm>
#include <thread>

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

  const Lines lines = settled(program().output_lines());
  const auto found = std::find(lines.begin(), lines.end(), "USB serial device on " + port);
  ASSERT_NE(found, lines.end()) << describe(lines);
  EXPECT_GE(found - lines.begin(), 3);
  EXPECT_TRUE(std::all_of(lines.begin(), found, [](const std::string& line) { return line == "port=-"; }))
      << describe(lines);
  EXPECT_EQ(Lines(found, lines.end()), typical_run_lines(port, "VEK 3.0.1", 0, 2)) << describe(lines);

  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

// /dev (and the tty and USB lists beside it) mounted over while the program searches, as in
// containers and some live systems: the new folders are watched, and a VEK plugged in
// afterwards is found within the usual time.
TEST_F(DeviceAppears, AVekIsFoundAfterDevWasMountedOver) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 3.0.1"});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({}, {}));
  ASSERT_TRUE(program().wait_for_line("port=-", 30s, 2));
  std::string failure;
  ASSERT_TRUE(program().run_in_namespace(ports.mount_over_commands(), &failure)) << failure;
  const auto before = program().output_lines();
  ASSERT_TRUE(program().wait_for_line("port=-", 10s, static_cast<std::size_t>(
                                                          std::count(before.begin(), before.end(), "port=-") + 2)))
      << "searching on";

  ASSERT_TRUE(program().run_in_namespace(ports.plug_in_commands({port}), &failure)) << failure;
  const auto plugged_in = std::chrono::steady_clock::now();
  ASSERT_TRUE(program().wait_for_line("port=" + port, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - plugged_in, 2s) << "found by the next search or the one after";
  wait_for_settings_pane(false, "settings");
  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

// The port comes while a search may be under way: at most that search misses it, and the
// next one finds it.
TEST_F(DeviceAppears, APortThatAppearsIsFoundByTheNextSearch) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 3.0.1"});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({}, {}));
  ASSERT_TRUE(program().wait_for_line("port=-", 30s, 3));
  std::this_thread::sleep_for(200ms);  // between two searches, most likely

  const auto before = program().output_lines();
  const auto searches_before = std::count(before.begin(), before.end(), "port=-");
  std::string failure;
  ASSERT_TRUE(program().run_in_namespace(ports.plug_in_commands({port}), &failure)) << failure;
  ASSERT_TRUE(program().wait_for_line("port=" + port, 10s));
  const Lines lines = program().output_lines();
  EXPECT_LE(std::count(lines.begin(), lines.end(), "port=-") - searches_before, 1) << describe(lines);
  wait_for_settings_pane(false, "settings");
  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

// The VEK's USB bridge is there (its port listed) but the VEK is switched off: each search
// asks it again, so switching it on is noticed within a search or two.
TEST_F(DeviceAppears, AVekSwitchedOnWhileItsPortIsListedIsFoundInTheUsualTime) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 3.0.1", .silent = true});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {}));
  ASSERT_TRUE(program().wait_for_line("port=-", 30s, 2)) << "two searches that asked the silent VEK";
  const Lines asked = program().output_lines();
  EXPECT_GE(std::count(asked.begin(), asked.end(), "USB serial device on " + port), 2) << describe(asked);

  vek.configure([](sim::SimConfig& config) { config.silent = false; });
  const auto switched_on = std::chrono::steady_clock::now();
  ASSERT_TRUE(program().wait_for_line("port=" + port, 10s));
  // One search that may already be waiting in vain, the pause after its stop, and the next.
  EXPECT_LT(std::chrono::steady_clock::now() - switched_on, 5s);
  wait_for_settings_pane(false, "settings");
  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

}  // namespace
}  // namespace vek::test
