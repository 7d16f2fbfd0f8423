#pragma once
#include "device/device.hpp"
#include "link/port_list.hpp"

namespace vek {

// What the command handlers work on. Owned by the entry for the whole run.
struct AppState {
  bool motion_test = false;
  DeviceSlot device;
  // Where discovery looks for the device; tests and demonstrations hand in their own list.
  PortLister list_ports = list_system_ports;
};

}  // namespace vek
