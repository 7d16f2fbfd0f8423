#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vek/device/channel.hpp"
#include "vek/device/message.hpp"
#include "vek/device/settings.hpp"
#include "vek/device/sha1.hpp"
#include "vek/device/worker_options.hpp"

namespace vek {

class Device;

// Holds at most one Device; empty while no device is connected.
using DeviceSlot = std::optional<Device>;

inline constexpr std::chrono::milliseconds kReplyTimeout{1000};
inline constexpr std::chrono::milliseconds kFirmwareReplyTimeout{10000};

// The window thread's handle to one open device. The port itself belongs to the
// DeviceWorker thread; the two meet only through the channels.
class Device {
 public:
  // Opens the port and starts its worker, unless the slot already holds a device.
  // A port that cannot be opened leaves the slot empty.
  static void connect(DeviceSlot& slot, std::string_view port_name);
  // The same with the worker's pacing chosen (the benchmarks switch the early wake-up off).
  static void connect(DeviceSlot& slot, std::string_view port_name, WorkerOptions options);

  Device(Sender<Message> request_sender, Receiver<Message> reply_receiver,
         Receiver<Message> motion_receiver, std::string port_name);

  // Queues a request for the worker; dropped silently when the worker is gone.
  void send_request(Message message);
  // The oldest message the worker received, or none when the time-out passes or the
  // worker is gone.
  std::optional<Message> wait_reply(std::chrono::milliseconds timeout);

  // Version and settings.
  std::optional<VekSettings> read_settings();
  bool write_settings(VekSettings settings);

  // Firmware update of the WiFi module.
  void firmware_begin(std::uint32_t image_length);
  void firmware_write(std::span<const std::uint8_t> chunk);
  void firmware_end();

  // Gun motion test.
  void set_motion_test(bool enable);

  // Members are destroyed in reverse order: the port name, the request sender, the
  // reply receiver, the motion receiver, then the version.
  Sha1 firmware_digest;
  std::optional<std::string> version;
  std::optional<Receiver<Message>> motion_receiver;
  Receiver<Message> reply_receiver;
  Sender<Message> request_sender;
  std::string port_name;
};

}  // namespace vek
