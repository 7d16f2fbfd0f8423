#pragma once
// The window's user data as this program uses it: the firmware image being sent. The
// entry hands an empty one to the window; the firmware commands reach it through the
// window for every command.
#include <cstdint>
#include <optional>

#include "device/firmware_file.hpp"
#include "window/window.hpp"

namespace vek {

struct FirmwareUserData final : WindowUserData {
  FirmwareFile image;
  // The Device (its link id) that got the update's begin message: the chunks and the
  // end go to it and to no other, such as one found after it was unplugged.
  std::optional<std::uint64_t> update_link;
};

// The user data of a window that runs this program's commands, as every such window has.
inline FirmwareUserData& firmware_user_data(Window& window) {
  return static_cast<FirmwareUserData&>(window.user_data());
}

inline FirmwareFile& firmware_file(Window& window) { return firmware_user_data(window).image; }

}  // namespace vek
