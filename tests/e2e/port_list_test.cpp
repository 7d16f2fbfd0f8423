// The system's port listing (libserialport) on a machine whose serial ports the test
// decides: fake USB bridges in a private mount namespace, each in front of a
// pseudo-terminal. The listing must give every port with its USB identity, in the
// order the system lists them, and nothing when there is none.
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_usb_serial_ports.hpp"
#include "namespaced_program.hpp"
#include "sim/pty_pair.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

Lines listing(FakeUsbSerialPorts& ports, const std::vector<std::string>& plugged_in) {
  std::string setup = ports.namespace_setup_commands();
  if (!plugged_in.empty()) setup += "\n" + ports.plug_in_commands(plugged_in);
  const std::string output = (std::filesystem::path(VEK_TEST_ARTIFACTS) / "port-list.txt").string();
  std::filesystem::create_directories(VEK_TEST_ARTIFACTS);
  NamespacedProgram lister(VEK_LIST_PORTS_BINARY, setup, {}, output);
  const auto status = lister.wait_for_exit(30s);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << lister.standard_error();
  return lister.output_lines();
}

TEST(SystemPortList, GivesEachPortWithItsUsbIdentityInTheSystemsOrder) {
  if (const auto why = FakeUsbSerialPorts::unavailable()) GTEST_SKIP() << *why;
  const sim::PtyPair first = *sim::open_pty_pair();
  const sim::PtyPair second = *sim::open_pty_pair();
  FakeUsbSerialPorts ports;
  const std::string vek = ports.add(first.slave_path);
  const std::string other = ports.add(second.slave_path, 0x0403, 0x6001);

  // Each listing plugs the ports in anew: the kernel gives each plugging-in a device number
  // of its own (the root hub is 1), whatever the socket.
  const auto plugged = [](const std::string& port, const char* identity, int device) {
    return port + " usb " + identity + " at 1:" + std::to_string(device);
  };
  EXPECT_EQ(listing(ports, {}), Lines{});
  const Lines first_listing = listing(ports, {other, vek});
  ASSERT_EQ(first_listing.size(), 2u);
  EXPECT_TRUE(first_listing == (Lines{plugged(other, "0403:6001", 2), plugged(vek, "10c4:ea60", 3)}) ||
              first_listing == (Lines{plugged(other, "0403:6001", 3), plugged(vek, "10c4:ea60", 2)}))
      << testing::PrintToString(first_listing);
  const Lines second_listing = listing(ports, {vek, other});
  EXPECT_TRUE(second_listing == (Lines{plugged(vek, "10c4:ea60", 4), plugged(other, "0403:6001", 5)}) ||
              second_listing == (Lines{plugged(vek, "10c4:ea60", 5), plugged(other, "0403:6001", 4)}))
      << testing::PrintToString(second_listing);
}

}  // namespace
}  // namespace vek::test
