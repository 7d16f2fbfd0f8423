#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "commands/motion_readings.hpp"
#include "device/device.hpp"
#include "device/discovery.hpp"
#include "device/firmware_file.hpp"
#include "ports/port_list.hpp"
#include "ports/system_devices.hpp"

namespace vek {

// What the command handlers work on. Owned by the entry for the whole run; while the
// commands run on the command thread, it is that thread's alone.
struct AppState {
  bool motion_test = false;
  DeviceSlot device;
  // The firmware image being sent, and the Device (its link id) that got the update's
  // begin message: the chunks and the end go to it and to no other, such as one found
  // after it was unplugged. The entry closes the image before it lets the AppState go.
  FirmwareFile firmware_file;
  std::optional<std::uint64_t> firmware_link;
  // Requested when the program ends: every device wait gives up at once, discovery stops
  // where it is, and nothing more is sent that awaits an answer or opens a port. Never
  // requested while commands run on the caller's own thread.
  std::stop_token program_ending;
  // The system's ports and USB devices, listed again only when something came or went
  // (watched from the first search on, so a state whose lists are handed in watches
  // nothing).
  std::shared_ptr<SystemDevices> system_devices = std::make_shared<SystemDevices>();
  // Where discovery looks for the device; tests and demonstrations hand in their own list.
  PortLister list_ports = [devices = system_devices] { return devices->ports(); };
  // The one port discovery asks, whatever its USB identity (--port); every listed one with
  // the VEK's identity when none.
  std::optional<std::string> named_port;
  // Whether a VEK is on the USB bus at all, with a serial port or without one (another
  // driver may have claimed it); tests hand in their own.
  std::function<bool()> vek_on_usb = [devices = system_devices] {
    return std::ranges::any_of(kVekUsbIdentities, [&devices](const UsbIdentity& identity) {
      return devices->usb_device_present(identity.vendor_id, identity.product_id);
    });
  };
  // What each board on the VEK's bridge answered when discovery asked it.
  DiscoveryMemory discovery_memory;
  // The sentence about a port that the connecting pane shows now; empty for none.
  std::string port_problem;
  // The device's motion test was started and not stopped since.
  bool motion_test_running = false;
  // What the motion tests showed, and where each completed test is written (--readings).
  MotionRecorder readings;
  std::optional<std::string> readings_file;
};

}  // namespace vek
