#pragma once
// The serial ports the system offers, with what discovery needs to know of each.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vek {

struct PortInfo {
  std::string name;
  bool usb_attached = false;
  // Meaningful only for USB-attached ports; 0 when the system does not say.
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  // Which plugging-in of its USB device the port belongs to (usb_plugging_of_port): it
  // changes when the device is unplugged and plugged in again. Empty when not known.
  std::string usb_plugging = {};

  bool operator==(const PortInfo&) const = default;
};

// Produces the ports in the order discovery should try them.
using PortLister = std::function<std::vector<PortInfo>()>;

// The same, where the listing may fail: none then.
using SystemPortLister = std::function<std::optional<std::vector<PortInfo>>()>;

// Of the ports, those that are the port `name` names, by whatever name (a link such as
// /dev/serial/by-id/..., which follows the device from socket to socket): the same
// character device, or the same name where either cannot be looked at.
std::vector<PortInfo> ports_named(const std::vector<PortInfo>& ports, const std::string& name);

// The system's serial ports through libserialport; none when the library cannot produce
// the list. The first such failure of the run is reported on standard error, later ones
// are not (the page asks again every half second).
std::optional<std::vector<PortInfo>> list_system_ports();

}  // namespace vek
