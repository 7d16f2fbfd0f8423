// Prints the serial ports as the program's own listing sees them, one line each:
// "NAME usb VVVV:PPPP at BUS:DEVICE" for a USB port (the numbers of its plugging-in),
// "NAME other" for any other. The port-list test runs it where the test decided which
// ports exist.
#include <cstdio>
#include <string>

#include "base/hex_format.hpp"
#include "ports/port_list.hpp"

int main() {
  for (const vek::PortInfo& port : vek::list_system_ports().value_or(std::vector<vek::PortInfo>{})) {
    if (port.usb_attached) {
      const std::string& plugging = port.usb_plugging;
      std::printf("%s usb %s:%s at %s\n", port.name.c_str(), vek::hex4(port.vendor_id).c_str(),
                  vek::hex4(port.product_id).c_str(), plugging.substr(plugging.rfind(' ') + 1).c_str());
    } else {
      std::printf("%s other\n", port.name.c_str());
    }
  }
  return 0;
}
