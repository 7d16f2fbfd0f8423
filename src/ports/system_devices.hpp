#pragma once
// The system's serial ports and USB devices as discovery asks for them twice a second,
// read again only when the system says that something came, went or changed: listing
// them reads sysfs entries of every tty on the machine, and a machine with hundreds of
// serial ports would pay for that on every search. Used on one thread, the command
// thread, where discovery runs.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ports/folder_watch.hpp"
#include "ports/port_list.hpp"

namespace vek {

// Where ports and USB devices show themselves. /dev is where every tty's node appears, so
// a watch that cannot see it cannot be trusted; the others are read by the listings
// (sysfs tells nothing of new entries on most kernels, but the tests' stand-ins do) or
// carry a node per USB device (/dev/bus/usb, where a VEK whose serial port another
// driver took still shows).
std::vector<WatchedFolder> essential_device_folders();
std::vector<WatchedFolder> optional_device_folders();

class SystemDevices {
 public:
  using UsbPresence = std::function<bool(std::uint16_t vendor_id, std::uint16_t product_id)>;

  // The listings to use and the folders to watch (the system's own by default). The
  // watch starts with the first question. While the folders cannot be watched, every
  // question lists again, and one line on standard error says so, once.
  SystemDevices(SystemPortLister list_ports, UsbPresence usb_present, std::vector<WatchedFolder> essential,
                std::vector<WatchedFolder> optional);
  SystemDevices();

  // The serial ports, as list_ports gave them when last something changed; none when the
  // listing failed (it is tried again with the next question).
  std::vector<PortInfo> ports();
  // Whether a USB device with this identity is attached, with or without a serial port.
  bool usb_device_present(std::uint16_t vendor_id, std::uint16_t product_id);

 private:
  // Counts the changes seen so far; a cached answer belongs to the count it was made at.
  std::uint64_t generation();

  SystemPortLister list_ports_;
  UsbPresence usb_present_;
  std::vector<WatchedFolder> essential_;
  std::vector<WatchedFolder> optional_;
  std::optional<FolderWatch> watch_;
  bool said_not_watching_ = false;
  std::uint64_t generation_ = 0;
  std::optional<std::pair<std::uint64_t, std::vector<PortInfo>>> ports_;
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::pair<std::uint64_t, bool>> usb_;
};

}  // namespace vek
