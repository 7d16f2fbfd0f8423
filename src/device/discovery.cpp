#include "device/discovery.hpp"

#include <thread>

#include "base/diagnostics.hpp"

namespace vek {

bool has_device_usb_identity(const PortInfo& port) {
  return port.usb_attached && port.vendor_id == USB_VENDOR_ID && port.product_id == USB_PRODUCT_ID;
}

bool is_device_port_name(std::string_view name) {
  return name.starts_with("COM") || name.find("/cu.") != std::string_view::npos ||
         name.starts_with("/dev/ttyUSB") || name.starts_with("/dev/ttyACM");
}

Discovery find_device_port(DeviceSlot& slot, const PortLister& list_ports) {
  Discovery found;
  const std::vector<PortInfo> ports = list_ports ? list_ports() : std::vector<PortInfo>{};
  for (const PortInfo& port : ports) {
    if (!has_device_usb_identity(port)) continue;
    found.identity_listed = true;
    log_line("USB serial device on " + port.name);
    if (!is_device_port_name(port.name)) continue;

    std::this_thread::sleep_for(kPauseBeforeOpen);
    if (auto connected = Device::connect(slot, port.name); !connected) {
      if (!found.refused) found.refused = RefusedPort{port.name, connected.error()};
      continue;
    }
    if (!slot) continue;
    if (slot->identify()) {
      found.port = port.name;
      return found;
    }

    // The worker owns the port: it closes it on the stop request, and the next candidate
    // (or the next search) may be this very port.
    slot->send_request(Message::request(ID_STOP_WORKER));
    [[maybe_unused]] const bool stopped = slot->wait_link_closed(kPauseAfterStop);
    slot.reset();
  }
  return found;
}

}  // namespace vek
