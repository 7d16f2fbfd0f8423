#include <string>
#include <system_error>
#include <thread>

#include "main/diagnostics.hpp"
#include "vek/device/device.hpp"
#include "vek/device/device_worker.hpp"
#include "vek/device/serial_port.hpp"

namespace vek {

void Device::connect(DeviceSlot& slot, std::string_view port_name) { connect(slot, port_name, WorkerOptions{}); }

void Device::connect(DeviceSlot& slot, std::string_view port_name, WorkerOptions options) {
  if (slot) return;
  log_line("Connect...");
  const std::string name(port_name);
  try {
    // The request channel has a readiness descriptor so the worker can wait on it
    // together with the port.
    auto [request_sender, request_receiver] = make_channel<Message>(true);
    auto [reply_sender, reply_receiver] = make_channel<Message>();
    auto [motion_sender, motion_receiver] = make_channel<Message>();

    auto opened = open_serial_port(name);
    auto* port = std::get_if<std::unique_ptr<SerialPort>>(&opened);
    if (!port) return;  // refusals were explained by the port; callers look at the slot

    DeviceWorker worker(std::move(motion_sender), std::move(reply_sender), std::move(request_receiver),
                        std::move(*port), options);
    // Nobody waits for the worker: it owns everything it uses and ends on its own.
    std::thread([worker = std::move(worker)]() mutable { worker.run(); }).detach();

    slot.emplace(std::move(request_sender), std::move(reply_receiver), std::move(motion_receiver), name);
  } catch (const std::system_error& error) {
    // Out of descriptors or threads: the port (if opened) was closed with the worker.
    log_error_line("Cannot start the link to " + name + ": " + error.what());
  }
}

}  // namespace vek
