#include "link/device_worker.hpp"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/diagnostics.hpp"
#include "link/link_error.hpp"
#include "link/read_failure.hpp"
#include "link/wire_lines.hpp"

namespace vek {

namespace {
using Clock = std::chrono::steady_clock;
// The most a pass takes off the line at once: a burst of frames at the line's full rate
// comes in a few passes.
constexpr std::size_t kReadPiece = 1024;

void log_header_error(const Error& error) { log_line(LineSource::wire, "Error reading header: " + error.message()); }
}  // namespace

DeviceWorker::DeviceWorker(Sender<Message> motion_sender, Sender<Message> reply_sender,
                           Receiver<Message> request_receiver, std::unique_ptr<SerialPort> port, WorkerOptions options,
                           std::shared_ptr<BytesHeard> bytes_heard)
    : options_(options),
      port_(std::move(port)),
      bytes_heard_(std::move(bytes_heard)),
      motion_sender_(std::move(motion_sender)),
      reply_sender_(std::move(reply_sender)),
      request_receiver_(std::move(request_receiver)) {}

void DeviceWorker::run() {
  while (receive() && write_one_request()) {
  }
  release();
}

bool DeviceWorker::receive() {
  const Input input = input_waiting();
  if (input == Input::gone) return false;
  if (input == Input::waiting) {
    std::uint8_t bytes[kReadPiece];
    auto read = port_->read(bytes);
    if (read) {
      reader_.received(std::span(bytes, *read), port_->now());
      if (bytes_heard_) bytes_heard_->store(reader_.bytes_received(), std::memory_order_relaxed);
    } else if (read.error() == LinkError::timed_out) {
      reader_.quiet_until(port_->now());
    } else {
      log_header_error(read.error());
      if (!read_failed(read.error())) return false;
    }
  } else {
    reader_.quiet_until(port_->now());
  }
  while (auto frame = reader_.take()) {
    if (!hand_over(std::move(*frame))) return false;
  }
  return true;
}

bool DeviceWorker::hand_over(Message message) {
  say_handed_on(message);
  const bool report = message.id == ID_GUN_MOTION;
  if (!(report ? *motion_sender_ : *reply_sender_).send(std::move(message))) return true;
  log_error_line(LineSource::wire, "Failed to send DPS message: its receiver is gone, the device worker stops");
  return false;
}

bool DeviceWorker::read_failed(const Error& error) {
  if (classify_read_failure(error.code()) == ReadFailure::gone) return false;
  pause_reads_after_error();
  return true;
}

bool DeviceWorker::write_one_request() {
  auto taken = request_receiver_->try_recv();
  auto* request = std::get_if<Message>(&taken);
  // A Device that has been released sends nothing more: its worker ends as on the stop
  // request, so that the port is free for the next opening at once.
  if (!request) return std::get<RecvError>(taken) != RecvError::disconnected;
  if (request->id == ID_STOP_WORKER) return false;

  const std::vector<std::uint8_t> frame = encode_frame(*request);
  say_request_written(request->id);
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

  // No longer than the reader waits to give up a frame the line went quiet inside, so that
  // what follows the gap is searched at once.
  auto timeout = kPortReadTimeout;
  if (const auto deadline = reader_.deadline()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - port_->now());
    timeout = std::clamp(left, std::chrono::milliseconds(0), kPortReadTimeout);
  }
  auto waited = port_->wait_readable(wake_fd, timeout);
  if (!waited) {
    log_header_error(waited.error());
    return read_failed(waited.error()) ? Input::none : Input::gone;
  }
  // Input first: a frame that is already waiting is read before the queued request goes
  // out, exactly as in a pass without the wake-up.
  if (waited->port) return Input::waiting;
  return Input::none;
}

void DeviceWorker::pause_reads_after_error() { reads_resume_at_ = Clock::now() + kPortReadTimeout; }

void DeviceWorker::release() {
  port_.reset();
  motion_sender_.reset();
  reply_sender_.reset();
  request_receiver_.reset();
}

}  // namespace vek
