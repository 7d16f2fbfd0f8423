#pragma once
// Serial ports that vek-config's own port listing (libserialport) reports as USB bridges,
// each in front of a pseudo-terminal, all made inside the program's private mount
// namespace. The listing reads /sys/class/tty: there a tmpfs holds only links into a
// small fake sysfs tree (the USB device's folder with idVendor, idProduct, busnum and
// devnum, its interface, the tty), and /sys/bus/usb/devices lists the fake USB devices.
// /dev becomes a tmpfs of links to the real entries but the machine's own serial ports
// (ttyUSB*, ttyACM*, ttyS*), plus /dev/ttyUSB<n> for each port, linked to its terminal.
// Outside the namespace nothing
// changes but one empty folder in /tmp, on which the namespace mounts its scratch tmpfs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/discovery.hpp"

namespace vek::test {

class FakeUsbSerialPorts {
 public:
  // Why this machine cannot give a program such ports (not root, no mount namespaces,
  // a tool missing), or none when it can.
  static std::optional<std::string> unavailable();

  FakeUsbSerialPorts();
  ~FakeUsbSerialPorts();
  FakeUsbSerialPorts(const FakeUsbSerialPorts&) = delete;
  FakeUsbSerialPorts& operator=(const FakeUsbSerialPorts&) = delete;

  // A new port in front of the terminal, with the VEK's USB identity unless told
  // otherwise; its name is /dev/ttyUSB0, /dev/ttyUSB1 and so on.
  std::string add(const std::string& terminal_path, std::uint16_t vendor_id = USB_VENDOR_ID,
                  std::uint16_t product_id = USB_PRODUCT_ID);

  // Shell commands for the start of a new namespace: no serial ports at all yet.
  std::string namespace_setup_commands() const;
  // Shell commands for inside the namespace that make the ports appear, so that the
  // listing gives them in exactly this order. Each plugging-in gets a device number of its
  // own, as the kernel numbers a USB device anew each time it is plugged in.
  std::string plug_in_commands(const std::vector<std::string>& ports_in_listing_order);
  // Shell commands for inside the namespace that take a plugged-in port away again, as
  // the kernel does when the device is unplugged.
  std::string unplug_commands(const std::string& port) const;
  // Shell commands for inside the namespace, before any port is plugged in, that mount
  // fresh folders over /dev, /sys/class/tty and /sys/bus/usb/devices, as a container or a
  // live system may: the folders' paths stay, the folders are new.
  std::string mount_over_commands() const;
  // Shell commands for the very start of a new namespace, before namespace_setup_commands:
  // the machine then has serial ports of its own (placeholder files /dev/ttyUSB0,
  // /dev/ttyUSB1, /dev/ttyACM0 and /dev/ttyS0), as one with USB-serial adapters plugged in.
  static std::string machine_serial_ports_commands();
  // Shell commands for inside the namespace that list `count` virtual terminals more
  // (tty0, tty1, ...), as the machine's own consoles are listed: a machine's many serial
  // ports, none of them USB.
  std::string virtual_terminals_commands(int count) const;
  // Shell commands for inside the namespace that put a USB device on the bus without a
  // serial port, as when another driver has claimed it.
  std::string usb_device_without_port_commands(std::uint16_t vendor_id = USB_VENDOR_ID,
                                               std::uint16_t product_id = USB_PRODUCT_ID) const;

 private:
  struct Port {
    int number;  // ttyUSB<number>
    std::string terminal_path;
    std::uint16_t vendor_id, product_id;
  };

  std::filesystem::path scratch_;
  std::vector<Port> ports_;
  int pluggings_ = 0;  // the USB devices plugged in so far, each numbered anew
};

}  // namespace vek::test
