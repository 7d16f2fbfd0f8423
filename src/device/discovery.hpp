#pragma once
// Finding the serial port behind which a VEK is attached.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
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
// How long a candidate that is let go (and a device held on entry that no longer
// identifies itself) has, at most, to take the stop request and close its port: it does so
// within one pass of its worker, which wakes for the request.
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

// Asks every listed candidate at once (each after its pause, on a thread of its own) and
// keeps the first that identifies itself as a VEK: its name is the result's port and its
// Device stays in the slot. Every other candidate is stopped and released, with its port
// closed, as soon as it answers otherwise or, once a VEK was kept, at once. A slot that already holds a Device
// on entry is not replaced: it answers for the first candidate, and only when it no
// longer identifies itself are the others asked. Once a stop is requested on `stop`
// (the program ends), discovery gives up wherever it is, and the Device it keeps ends its
// waits on it too. The options choose the candidates' workers' pacing.
Discovery find_device_port(DeviceSlot& slot, const PortLister& list_ports, std::stop_token stop = {},
                           WorkerOptions options = {});

}  // namespace vek
