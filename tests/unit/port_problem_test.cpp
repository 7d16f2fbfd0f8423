// What the connecting pane says about a VEK that is there but cannot be reached, and the
// look at the USB bus that tells a VEK without a serial port from no VEK at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/port_problem.hpp"
#include "ports/usb_devices.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

namespace fs = std::filesystem;

// A sysfs-like folder of USB devices, each a folder with its identifier files.
void add_usb_device(const fs::path& devices, const std::string& name, const std::string& vendor,
                    const std::string& product) {
  fs::create_directories(devices / name);
  std::ofstream(devices / name / "idVendor") << vendor << "\n";
  std::ofstream(devices / name / "idProduct") << product << "\n";
}

TEST(UsbDevices, FindsADeviceByItsIdentityWhateverElseIsThere) {
  test::TemporaryWorkingDirectory folder;
  const fs::path devices = folder.path() / "devices";
  EXPECT_FALSE(usb_device_present(0x10C4, 0xEA60, devices)) << "no folder at all";
  fs::create_directories(devices / "usb1");  // a root hub's entry without identifiers
  fs::create_directories(devices / "1-0:1.0");
  add_usb_device(devices, "1-1", "046d", "c52b");
  EXPECT_FALSE(usb_device_present(0x10C4, 0xEA60, devices));
  add_usb_device(devices, "1-2", "10c4", "ea61");
  EXPECT_FALSE(usb_device_present(0x10C4, 0xEA60, devices));
  add_usb_device(devices, "1-3", "10c4", "ea60");
  EXPECT_TRUE(usb_device_present(0x10C4, 0xEA60, devices));
  EXPECT_TRUE(usb_device_present(0x046D, 0xC52B, devices));
}

// A port that is refused: port_refusal_test.cpp.
TEST(PortProblem, AVekOnTheBusWithoutAPortIsNamedOnlyWhenNoPortCarriesItsIdentity) {
  const std::string port = "/dev/ttyUSB7";

  Discovery listed_but_not_a_vek;
  listed_but_not_a_vek.identity_listed = true;
  Discovery found_it;
  found_it.port = port;
  found_it.identity_listed = true;
  const std::string brltty =
      "A VEK is plugged in, but another driver has taken its serial port (often brltty): remove brltty, then "
      "plug the VEK in again.";

  const struct {
    const char* what;
    Discovery found;
    bool vek_on_usb;
    std::optional<std::string> sentence;
  } cases[] = {
      {"on the bus without a port", Discovery{}, true, brltty},
      {"nothing plugged in", Discovery{}, false, std::nullopt},
      {"a port that is no VEK", listed_but_not_a_vek, true, std::nullopt},
      {"found", found_it, true, std::nullopt},
  };
  for (const auto& c : cases) {
    int asked = 0;
    const auto sentence = port_problem_sentence(c.found, [&] {
      ++asked;
      return c.vek_on_usb;
    });
    EXPECT_EQ(sentence, c.sentence) << c.what;
    // The bus is looked at only when no listed port carries the VEK's identity.
    EXPECT_LE(asked, c.found.identity_listed ? 0 : 1) << c.what;
  }
}

// Only a program started with sudo, as root, hears that it needs no root; the port's group
// is looked up only then.
TEST(PortProblem, OnlyAProgramStartedWithSudoIsToldItNeedsNoRoot) {
  const struct {
    bool as_root;
    const char* sudo_user;
    bool advised;
  } cases[] = {
      {true, "ann", true}, {false, "ann", false}, {true, nullptr, false}, {true, "", false},
  };
  for (const auto& c : cases) {
    int asked = 0;
    const auto advice = started_with_sudo_advice(c.as_root, c.sudo_user, [&] {
      ++asked;
      return std::string("uucp");
    });
    ASSERT_EQ(advice.has_value(), c.advised) << c.as_root << " " << (c.sudo_user ? c.sudo_user : "(none)");
    EXPECT_EQ(asked, c.advised ? 1 : 0);
    if (advice) {
      EXPECT_NE(advice->find("add ann to the group uucp that owns the port"), std::string::npos) << *advice;
    }
  }
  EXPECT_EQ(vek_port_group({{"/dev/ttyS0", false, 0, 0}}), "dialout") << "no VEK listed";
}

}  // namespace
}  // namespace vek
