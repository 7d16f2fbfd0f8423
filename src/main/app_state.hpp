#pragma once
#include "vek/device/device.hpp"

namespace vek {

// What the command handlers work on. Owned by the entry for the whole run.
struct AppState {
  bool motion_test = false;
  DeviceSlot device;
};

}  // namespace vek
