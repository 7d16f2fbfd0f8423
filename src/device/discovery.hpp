#pragma once
// Finding the serial port behind which a VEK is attached.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.hpp"
#include "device/device.hpp"
#include "ports/port_list.hpp"

namespace vek {

// The USB identity of the VEK's USB-to-serial bridge.
inline constexpr std::uint16_t USB_VENDOR_ID = 0x10C4;
inline constexpr std::uint16_t USB_PRODUCT_ID = 0xEA60;

// Gives a freshly plugged bridge time to settle before its port is opened.
inline constexpr std::chrono::milliseconds kPauseBeforeOpen{250};
// How long a rejected candidate's worker has to take the stop request and close its port
// before the Device is released (which ends the worker too, just not before its read).
inline constexpr std::chrono::milliseconds kPauseAfterStop{1000};

bool has_device_usb_identity(const PortInfo& port);

// Names under which the bridge appears: COM ports (Windows), call-out devices (macOS,
// ".../cu.*") and the Linux USB-serial devices. Case matters.
bool is_device_port_name(std::string_view name);

// A port with the VEK's USB identity that could not be opened, and the system's reason.
struct RefusedPort {
  std::string name;
  Error reason;
};

struct Discovery {
  // The port whose device identified itself as a VEK; its Device is in the slot.
  std::optional<std::string> port;
  // The first candidate that could not be opened (no permission, in use), if any.
  std::optional<RefusedPort> refused;
  // Whether any listed port carried the VEK's USB identity.
  bool identity_listed = false;
};

// Tries the listed ports in order and keeps the first that identifies itself as a VEK:
// its name is the result's port and its Device stays in the slot. Every candidate that
// does not identify itself is stopped and released. A slot that already holds a Device
// on entry is not replaced: the identification request goes to that Device.
Discovery find_device_port(DeviceSlot& slot, const PortLister& list_ports);

}  // namespace vek
