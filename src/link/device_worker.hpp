#pragma once
// The one thread that reads and writes an open device port. Each pass takes what the line
// has within the port's read time-out, hands on every frame that completes (a frame is put
// together across passes: FrameReader), then writes at most one queued request. No pass
// waits longer than the read time-out, so a request goes out within one pass of being
// queued whatever the line is doing.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>

#include "link/channel.hpp"
#include "link/frame_reader.hpp"
#include "link/message.hpp"
#include "link/serial_port.hpp"
#include "link/worker_options.hpp"

namespace vek {

// How many bytes a worker has read off its line so far, whether they made frames or not:
// besides the frames, the one thing its Device learns of the line (whether a board that
// sent no frame said anything at all).
using BytesHeard = std::atomic<std::uint64_t>;

class DeviceWorker {
 public:
  DeviceWorker(Sender<Message> motion_sender, Sender<Message> reply_sender, Receiver<Message> request_receiver,
               std::unique_ptr<SerialPort> port, WorkerOptions options = {},
               std::shared_ptr<BytesHeard> bytes_heard = nullptr);
  DeviceWorker(DeviceWorker&&) noexcept = default;
  DeviceWorker& operator=(DeviceWorker&&) = delete;

  // Runs passes until the stop request, the release of the Device (its request channel
  // closes), a failed hand-over or a port whose device has gone, then releases the port
  // before the channel ends, so that the port can be opened again by the time anyone sees
  // a channel close.
  void run();

 private:
  enum class Input { waiting, none, gone };

  // Each returns false when the worker must stop.
  bool receive();
  bool write_one_request();
  // A report to the motion channel, anything else to the reply channel.
  bool hand_over(Message message);
  // After a failed read or wait (its line written): false when the device has gone,
  // otherwise reads pause for a while.
  bool read_failed(const Error& error);

  // Whether the port has input for this pass: none when the wait ended empty or on a
  // queued request, gone when the device has.
  Input input_waiting();
  void pause_reads_after_error();
  void release();

  WorkerOptions options_;
  // After a read error other than a time-out, reads wait until then (see input_waiting).
  std::optional<std::chrono::steady_clock::time_point> reads_resume_at_;

  std::unique_ptr<SerialPort> port_;
  FrameReader reader_;
  std::shared_ptr<BytesHeard> bytes_heard_;
  std::optional<Sender<Message>> motion_sender_;
  std::optional<Sender<Message>> reply_sender_;
  std::optional<Receiver<Message>> request_receiver_;
};

}  // namespace vek
