#pragma once
// The USB devices attached to the machine, as sysfs lists them: whether a device with a
// given identity is plugged in, whatever driver has (or has not) made a serial port of it,
// and which plugging-in of a USB device a serial port belongs to.
#include <cstdint>
#include <filesystem>
#include <string>

namespace vek {

inline constexpr char kUsbDevicesFolder[] = "/sys/bus/usb/devices";
inline constexpr char kTtyClassFolder[] = "/sys/class/tty";

// True when a folder under `devices` holds idVendor and idProduct files with this identity.
bool usb_device_present(std::uint16_t vendor_id, std::uint16_t product_id,
                        const std::filesystem::path& devices = kUsbDevicesFolder);

// The USB device behind a serial port as it is plugged in now: its sysfs folder with its
// bus and device numbers ("/sys/devices/.../usb1/1-2 1:7"). The kernel numbers a device
// anew each time it is plugged in, so the same board unplugged and plugged in again, even
// into the same socket, gives another text. Empty when the port is no USB device's.
std::string usb_plugging_of_port(const std::string& port_name,
                                 const std::filesystem::path& ttys = kTtyClassFolder);

}  // namespace vek
