#pragma once
// The USB devices attached to the machine, as sysfs lists them: whether a device with a
// given identity is plugged in, whatever driver has (or has not) made a serial port of it.
#include <cstdint>
#include <filesystem>

namespace vek {

inline constexpr char kUsbDevicesFolder[] = "/sys/bus/usb/devices";

// True when a folder under `devices` holds idVendor and idProduct files with this identity.
bool usb_device_present(std::uint16_t vendor_id, std::uint16_t product_id,
                        const std::filesystem::path& devices = kUsbDevicesFolder);

}  // namespace vek
