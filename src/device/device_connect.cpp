#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/diagnostics.hpp"
#include "base/stop_gate.hpp"
#include "device/device.hpp"
#include "device/discovery.hpp"
#include "device/port_advice.hpp"
#include "link/device_worker.hpp"
#include "link/link_error.hpp"
#include "link/serial_port.hpp"
#include "text/sentences.hpp"

namespace vek {

Result<void> Device::connect(DeviceSlot& slot, std::string_view port_name, WorkerOptions options,
                             std::stop_token stop, const HeldElsewhere& held) {
  if (slot) return {};
  if (stop.stop_requested()) return failure(LinkError::stopped);
  log_line("Connect...");
  const std::string name(port_name);
  // The request channel has a readiness descriptor so the worker can wait on it together
  // with the port.
  auto request_channel = make_waitable_channel<Message>();
  if (!request_channel) {
    log_error_line(sentence(Sentence::cannot_start_link, {{"port", name}, {"reason", request_channel.error().message()}}));
    return failure(request_channel.error());
  }
  auto [request_sender, request_receiver] = std::move(*request_channel);
  auto [reply_sender, reply_receiver] = make_channel<Message>();
  auto [motion_sender, motion_receiver] = make_channel<Message>();

  // The open raises the port's modem lines: once the stop is requested, however close it
  // comes, nothing is opened; and whether another program has the port is made sure of
  // right before, with nothing between the two.
  std::optional<Result<std::unique_ptr<SerialPort>>> opened;
  StopGate opening(stop);
  if (!opening.pass([&] {
        if (held && held()) return;
        opened.emplace(open_serial_port(name));
      })) {
    return failure(LinkError::stopped);
  }
  if (!opened) return failure(system_error(EBUSY));
  auto& port = *opened;
  if (!port) {
    // A refusal the user can do something about is said once; callers look at the slot
    // or the reason.
    report_refused_port(RefusedPort{.name = name, .reason = port.error()});
    return failure(port.error());
  }

  auto bytes_heard = std::make_shared<BytesHeard>(0);
  DeviceWorker worker(std::move(motion_sender), std::move(reply_sender), std::move(request_receiver),
                      std::move(*port), options, bytes_heard);
  try {
    // Nobody waits for the worker: it owns everything it uses and ends on its own.
    std::thread([worker = std::move(worker)]() mutable { worker.run(); }).detach();

  } catch (const std::system_error& error) {
    // No thread to be had: the port was closed with the worker.
    log_error_line(sentence(Sentence::cannot_start_link, {{"port", name}, {"reason", error.what()}}));
    return failure(error.code());
  }
  slot.emplace(std::move(request_sender), std::move(reply_receiver), std::move(motion_receiver), name,
               std::move(bytes_heard));
  slot->end_waits_on(std::move(stop));
  return {};
}

}  // namespace vek
