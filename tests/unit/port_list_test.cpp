#include "vek/device/port_list.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vek {
namespace {

// The system listing cannot be arranged from a test; what it must hold for any machine
// is that every entry names a device node that exists, and that only USB ports carry
// a USB identity.
TEST(SystemPortList, NamesExistingDevicesAndGivesIdentitiesOnlyToUsbPorts) {
  const std::vector<PortInfo> ports = list_system_ports();
  for (const PortInfo& port : ports) {
    EXPECT_TRUE(std::filesystem::exists(port.name)) << port.name;
    if (!port.usb_attached) {
      EXPECT_EQ(port.vendor_id, 0) << port.name;
      EXPECT_EQ(port.product_id, 0) << port.name;
    }
  }
  // The listing is a snapshot, not a stream: asking again gives the same ports.
  EXPECT_EQ(list_system_ports(), ports);
}

}  // namespace
}  // namespace vek
