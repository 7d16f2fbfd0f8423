// Which listed ports discovery considers, decided without opening anything.
#include <gtest/gtest.h>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "device/discovery.hpp"
#include "support/recording_page_link.hpp"
#include "support/output_capture.hpp"
#include "support/pace.hpp"

namespace vek {
namespace {

// The defaults give a port that passes the identity check, so a test overrides just the field it
// wants to be wrong. The fixed true marks the port as USB; a port without that mark is built
// directly as a PortInfo.
PortInfo usb_port(std::string name, std::uint16_t vendor = USB_VENDOR_ID, std::uint16_t product = USB_PRODUCT_ID) {
  return PortInfo{std::move(name), true, vendor, product};
}

// The match is case-sensitive and anchored at the start for COM: bare "COM" passes with no digit
// after it, while "xCOM7" and " COM7" fail. For call-out names the directory is free but the slash
// is not: "/tmp/x/cu.vek" passes and "cu.usbserial" fails.
TEST(DevicePortName, AcceptsComCallOutAndLinuxUsbSerialNamesOnly) {
  const struct {
    std::string_view name;
    bool accepted;
  } cases[] = {
      {"COM7", true},
      {"COM", true},
      {"/dev/cu.usbserial-01", true},
      {"/tmp/x/cu.vek", true},
      {"/dev/ttyUSB0", true},
      {"/dev/ttyACM3", true},
      {"com7", false},
      {"Com7", false},
      {" COM7", false},
      {"xCOM7", false},
      {"/dev/tty.usbserial", false},
      {"cu.usbserial", false},
      {"/dev/CU.usbserial", false},
      {"/dev/ttyS0", false},
      {"/dev/ttyusb0", false},
      {"/dev/ttyacm0", false},
      {"dev/ttyUSB0", false},
      {"/dev/serial/by-id/usb-Silicon_Labs_CP2102-if00-port0", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_device_port_name(c.name), c.accepted) << c.name;
}

TEST(DeviceUsbIdentity, NeedsUsbTransportVendorAndProduct) {
  EXPECT_TRUE(has_device_usb_identity(usb_port("COM1")));
  EXPECT_FALSE(has_device_usb_identity(PortInfo{"COM1", false, USB_VENDOR_ID, USB_PRODUCT_ID}));
  EXPECT_FALSE(has_device_usb_identity(usb_port("COM1", 0x10C5)));
  EXPECT_FALSE(has_device_usb_identity(usb_port("COM1", USB_VENDOR_ID, 0xEA61)));
  // Both numbers are right but swapped, so a check that accepted them in either order would fail
  // here.
  EXPECT_FALSE(has_device_usb_identity(usb_port("COM1", USB_PRODUCT_ID, USB_VENDOR_ID)));
}

// The "discover" command when no listed port is worth opening: the exact standard output
// and page calls, and no time spent on pauses.
TEST(DiscoverCommand, ReportsNothingFoundWithoutOpeningAnyPort) {
  const struct {
    std::vector<PortInfo> ports;
    bool motion_test;
    std::string output;
  } cases[] = {
      {{}, false, "port=-\n"},
      {{PortInfo{"/dev/ttyUSB0", false, USB_VENDOR_ID, USB_PRODUCT_ID}, usb_port("/dev/ttyUSB1", 0x0403),
        usb_port("COM3", USB_VENDOR_ID, 0x6001), PortInfo{"/dev/ttyS0", false, 0, 0}},
       true,
       "port=-\n"},
      // Right identity, names that are printed but never opened.
      {{usb_port("/dev/tty.usbserial"), usb_port("com7"), usb_port("/dev/ttyS4"), usb_port("-")},
       false,
       "USB serial device on /dev/tty.usbserial\nUSB serial device on com7\n"
       "USB serial device on /dev/ttyS4\nUSB serial device on -\nport=-\n"},
  };
  // Each row gets its own state and page link, so no script or device carries over from the row
  // before.
  for (const auto& c : cases) {
    AppState state;
    state.motion_test = c.motion_test;
    state.list_ports = [&] { return c.ports; };
    test::RecordingPageLink window;
    const auto started = std::chrono::steady_clock::now();
    const std::string output = test::output_of([&] { handle_command(window, state, "discover:ignored argument"); });
    // Any opened candidate would have cost the 250 ms pause first.
    EXPECT_LT(std::chrono::steady_clock::now() - started, test::within(kPauseBeforeOpen));
    // In the last row a port is itself named "-": it gets its own "USB serial device on -" line,
    // and the closing "port=-" still reports that nothing was found.
    EXPECT_EQ(output, c.output);
    // Comparing whole vectors fixes the order and the number of calls: first the "-" result, then
    // the motion test flag as the state holds it, sent even though no device was found.
    EXPECT_EQ(window.scripts, (std::vector<std::string>{
                                  R"(vek.discovered("-"))",
                                  c.motion_test ? "vek.enable_gun_motion_test(true)" : "vek.enable_gun_motion_test(false)"}));
    EXPECT_FALSE(state.device);
  }
}

// An empty function cannot be called, so the command has to treat a missing lister like an empty
// list; the page still gets both of its calls.
TEST(DiscoverCommand, AnEmptyListerFindsNothing) {
  AppState state;
  state.list_ports = nullptr;
  test::RecordingPageLink window;
  EXPECT_EQ(test::output_of([&] { handle_command(window, state, "discover"); }), "port=-\n");
  EXPECT_EQ(window.scripts.size(), 2u);
}

}  // namespace
}  // namespace vek
