#pragma once
// Serial ports that vek-config's own port listing (libserialport) reports as USB bridges,
// each in front of a pseudo-terminal. The listing reads /sys/class/tty; in the program's
// private mount namespace a tmpfs there holds only links into a small fake sysfs tree of
// ours (the device's folder with idVendor, idProduct, busnum and devnum), and
// /dev/ttyUSB<n> is the terminal, bind-mounted. Outside the namespace only the tree in
// /tmp and one empty file per port in /dev (a mount needs something to cover) appear, and
// both go with this object.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

  // A new port in front of the terminal, USB 10C4:EA60 unless told otherwise. Its name,
  // /dev/ttyUSB<n>, is unique to this run.
  std::string add(const std::string& terminal_path, std::uint16_t vendor_id = 0x10C4, std::uint16_t product_id = 0xEA60);

  // Shell commands for inside the namespace that make the ports appear, so that the
  // listing gives them in exactly this order.
  std::string plug_in_commands(const std::vector<std::string>& ports_in_listing_order) const;

  // Shell commands for the start of the namespace: an empty list of serial ports.
  static std::string empty_port_list_commands();

 private:
  struct Port {
    std::string name;  // "ttyUSB<n>"
    std::string terminal_path;
    std::filesystem::path sysfs_entry;  // what /sys/class/tty/<name> links to
  };

  std::filesystem::path tree_;
  std::vector<Port> ports_;
};

}  // namespace vek::test
