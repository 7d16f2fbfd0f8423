#include "link/device_worker.hpp"

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/hex_format.hpp"
#include "link/link_error.hpp"
#include "link/port_failure.hpp"

namespace vek {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

DeviceWorker::DeviceWorker(Sender<Message> motion_sender, Sender<Message> reply_sender,
                           Receiver<Message> request_receiver, std::unique_ptr<SerialPort> port, WorkerOptions options)
    : options_(options),
      port_(std::move(port)),
      motion_sender_(std::move(motion_sender)),
      reply_sender_(std::move(reply_sender)),
      request_receiver_(std::move(request_receiver)) {}

void DeviceWorker::run() {
  while (receive_one_frame() && write_one_request()) {
  }
  release();
}

bool DeviceWorker::receive_one_frame() {
  const Input input = input_waiting();
  if (input == Input::gone) return false;
  if (input == Input::none) return true;

  std::array<std::uint8_t, 2> header{};
  if (auto read = read_exact(*port_, header); !read) {
    // A time-out is the idle case; whatever part of a header came is dropped.
    if (classify_port_failure(read.error()) == PortFailure::idle) return true;
    return header_failed(read.error());
  }
  const std::uint16_t length = static_cast<std::uint16_t>(header[0] | (header[1] << 8));
  log_line("length=" + hex2(length));
  if (length < 3) {
    // No room for an identifier: the two bytes are all there is of this frame.
    log_line("Frame length " + hex2(length) + " holds no identifier, dropped");
    return true;
  }

  std::vector<std::uint8_t> body(length - 2u);
  if (auto read = read_exact(*port_, body); !read) {
    log_line("Error reading payload: " + read.error().message() + ", expected " + hex4(length - 3u) + " bytes");
    log_line("data=" + byte_list({}));
    const PortFailure failure = classify_port_failure(read.error());
    if (failure == PortFailure::passing) pause_reads_after_error();
    return failure != PortFailure::gone;
  }
  log_line("data=" + byte_list(body));

  Message message = decode_frame(length, body);
  log_line("message=" + hex2(message.id) + " payload=" + byte_list(message.payload));
  if (message.id == ID_GUN_MOTION) {
    log_line("Send gun motion message " + std::to_string(message.payload.size()) + " bytes");
    return hand_over(*motion_sender_, std::move(message));
  }
  log_line("Send message " + std::to_string(length) + " bytes, " + std::to_string(message.payload.size()) + " data");
  return hand_over(*reply_sender_, std::move(message));
}

bool DeviceWorker::header_failed(const std::error_code& error) {
  log_line("Error reading header: " + error.message());
  if (classify_port_failure(error) == PortFailure::gone) return false;
  pause_reads_after_error();
  return true;
}

bool DeviceWorker::hand_over(Sender<Message>& sender, Message message) {
  if (!sender.send(std::move(message))) return true;
  log_error_line("Failed to send DPS message: its receiver is gone, the device worker stops");
  return false;
}

bool DeviceWorker::write_one_request() {
  // An empty queue and a queue whose Device is gone look alike: the worker goes on
  // reading, so late frames still find their way (or end it by a failed hand-over).
  auto taken = request_receiver_->try_recv();
  auto* request = std::get_if<Message>(&taken);
  if (!request) return true;
  if (request->id == ID_STOP_WORKER) return false;

  const std::vector<std::uint8_t> frame = encode_frame(*request);
  log_line((is_dps_form(request->id) ? "Write DPS command " : "Write V4 command ") + hex2(request->id));
  // A failed write is not retried; the requester sees it as a missing reply.
  [[maybe_unused]] auto ignored = port_->write_all(frame);
  return true;
}

DeviceWorker::Input DeviceWorker::input_waiting() {
  const int wake_fd = options_.early_wake ? request_receiver_->readiness_fd() : -1;

  if (reads_resume_at_) {
    // The port is left alone for one read time-out after it failed, so an unplugged
    // device costs a line ten times a second instead of a spinning thread. A queued
    // request still goes out at once; the pause then goes on in the next pass.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*reads_resume_at_ - Clock::now());
    if (left.count() > 0) {
      auto waited = port_->wait_readable(wake_fd, left, false);
      if (waited && waited->extra) return Input::none;
      if (!waited) std::this_thread::sleep_until(*reads_resume_at_);
    }
    reads_resume_at_.reset();
  }

  // Without the early wake-up the header read itself waits out the read time-out.
  if (!options_.early_wake) return Input::waiting;

  auto waited = port_->wait_readable(wake_fd, kPortReadTimeout);
  if (!waited) return header_failed(waited.error()) ? Input::none : Input::gone;
  // Input first: a frame that is already waiting is read before the queued request goes
  // out, exactly as in a pass without the wake-up.
  return waited->port ? Input::waiting : Input::none;
}

void DeviceWorker::pause_reads_after_error() { reads_resume_at_ = Clock::now() + kPortReadTimeout; }

void DeviceWorker::release() {
  port_.reset();
  motion_sender_.reset();
  reply_sender_.reset();
  request_receiver_.reset();
}

}  // namespace vek
