#pragma once
// The window's user data as this program uses it: the firmware image being sent. The
// entry hands an empty one to the window; the firmware commands reach it through the
// window for every command.
#include "device/firmware_file.hpp"
#include "window/window.hpp"

namespace vek {

struct FirmwareUserData final : WindowUserData {
  FirmwareFile image;
};

// The image record of a window whose user data is a FirmwareUserData, as every window
// that runs this program's commands has.
inline FirmwareFile& firmware_file(Window& window) {
  return static_cast<FirmwareUserData&>(window.user_data()).image;
}

}  // namespace vek
