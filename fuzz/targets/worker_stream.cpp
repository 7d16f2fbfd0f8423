// Whatever bytes arrive on the serial port, the device worker must keep going, hand on
// exactly the frames its frame reader finds (gun-motion reports on the motion channel
// only, everything else on the reply channel only, in order), write each queued request
// within its pass (no pass makes more than a wait, a pause and a read before it writes),
// in order, stop cleanly when asked or when the device has gone, and let go of the port
// and of every channel end. Which frames the stream holds is the frame_reader target's
// business; here the reader on its own, handed the same reads at the same times of the
// line, is the model.
//
// The input is the byte stream, followed at its end by a few bytes that choose how the
// in-memory port cuts it into reads, where it fails a read (time-out, an error that
// passes, the device gone), whether the worker wakes early for requests, and which
// requests are queued.
#include <poll.h>

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <vector>

#include "fuzz_check.hpp"
#include "link/channel.hpp"
#include "link/device_worker.hpp"
#include "link/frame_reader.hpp"
#include "link/message.hpp"
#include "link/serial_port.hpp"
#include "played_stream.hpp"
#include "silent_diagnostics.hpp"

using vek::fuzz::require;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Script {
  vek::fuzz::StreamScript stream;
  bool early_wake = true;
  std::vector<vek::Message> requests;
};

struct Expected {
  std::vector<vek::Message> motion;
  std::vector<vek::Message> replies;
  bool gone = false;
};

// What the worker must hand on: the frames the reader finds in the same reads at the same
// times, up to the end of the stream or the device's going.
Expected expected_messages(const Script& script) {
  Expected expected;
  vek::fuzz::PlayedStream played(script.stream);
  vek::FrameReader reader;
  for (std::size_t calls = 0; calls < 8 * script.stream.stream.size() + 64; ++calls) {
    std::uint8_t bytes[1024];
    auto read = played.read(bytes);
    if (read) {
      reader.received(std::span(bytes, *read), played.now());
    } else if (read.error() == vek::LinkError::timed_out) {
      reader.quiet_until(played.now());
    } else if (played.gone()) {
      expected.gone = true;
    }
    while (auto frame = reader.take()) {
      (frame->id == vek::ID_GUN_MOTION ? expected.motion : expected.replies).push_back(std::move(*frame));
    }
    if (expected.gone || played.exhausted()) return expected;
  }
  require(false, "the played stream comes to its end");
  return expected;
}

// The frame a request must become on the wire, written out independently of encode_frame.
Bytes wire_frame(const vek::Message& request) {
  const auto id = static_cast<std::uint8_t>(request.id & 0xFF);
  Bytes frame;
  if (id < 0x80) {
    frame = {static_cast<std::uint8_t>(request.length & 0xFF), static_cast<std::uint8_t>((request.length >> 8) & 0xFF), id};
  } else {
    frame = {static_cast<std::uint8_t>((request.length - 1) & 0xFF), id};
  }
  frame.insert(frame.end(), request.payload.begin(), request.payload.end());
  return frame;
}

bool readable(int fd) {
  if (fd < 0) return false;
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}

struct PortRecord {
  Bytes written;
  std::size_t calls = 0;
  // The most calls that came before a write, since the one before it (or the start).
  std::size_t most_calls_before_a_write = 0;
  std::size_t calls_since_write = 0;
  bool closed = false;
};

// The played stream as the worker's port: when the stream is used up it queues the stop
// request, as discovery does for a device it gives up on.
class InMemoryPort final : public vek::SerialPort {
 public:
  InMemoryPort(const vek::fuzz::StreamScript& script, vek::Sender<vek::Message> requests, PortRecord& record)
      : played_(script), requests_(std::move(requests)), record_(record) {}
  ~InMemoryPort() override { record_.closed = true; }

  vek::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    count_call();
    if (played_.exhausted()) stop_once();
    return played_.read(buffer);
  }

  vek::Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    ++record_.calls;
    record_.most_calls_before_a_write = std::max(record_.most_calls_before_a_write, record_.calls_since_write);
    record_.calls_since_write = 0;
    record_.written.insert(record_.written.end(), bytes.begin(), bytes.end());
    return {};
  }

  std::chrono::steady_clock::time_point now() const override { return played_.now(); }

  vek::Result<vek::PortReadiness> wait_readable(int extra_fd, std::chrono::milliseconds, bool watch_port) override {
    count_call();
    // A pending fault counts as input: a real port reports an error as readable too.
    const bool input = watch_port && !played_.exhausted();
    if (watch_port && !input) stop_once();
    return vek::PortReadiness{input, readable(extra_fd)};
  }

 private:
  void count_call() {
    ++record_.calls;
    ++record_.calls_since_write;
  }

  void stop_once() {
    if (stopped_) return;
    stopped_ = true;
    require(!requests_.send(vek::Message::request(vek::ID_STOP_WORKER)), "the worker takes requests");
  }

  vek::fuzz::PlayedStream played_;
  vek::Sender<vek::Message> requests_;
  PortRecord& record_;
  bool stopped_ = false;
};

Script read_script(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Script script;
  const auto flags = input.ConsumeIntegral<std::uint8_t>();
  script.early_wake = (flags & 1) == 0;
  const unsigned request_count = (flags >> 1) & 3;
  script.stream.read_step = input.ConsumeIntegral<std::uint8_t>();
  const auto fault_every = input.ConsumeIntegral<std::uint16_t>();
  const auto fault_kinds = input.ConsumeIntegral<std::uint16_t>();
  for (unsigned i = 0; i < request_count; ++i) {
    const auto id = input.ConsumeIntegral<std::uint8_t>();
    const auto payload_size = input.ConsumeIntegralInRange<std::size_t>(0, 7);
    script.requests.push_back(vek::Message::request(id, Bytes(payload_size, static_cast<std::uint8_t>(0xA0 + i))));
  }
  script.stream.stream = input.ConsumeRemainingBytes<std::uint8_t>();
  if (fault_every != 0) {
    unsigned k = 0;
    for (std::size_t at = fault_every; at < script.stream.stream.size(); at += fault_every, ++k) {
      script.stream.faults.emplace(at, vek::fuzz::fault_of(fault_kinds >> (2 * (k % 8))));
    }
  }
  return script;
}

void require_same(const std::vector<vek::Message>& got, const std::vector<vek::Message>& expected,
                  std::string_view channel) {
  require(got.size() == expected.size(), channel);
  for (std::size_t i = 0; i < got.size(); ++i) {
    require(got[i].payload.size() + 3 == got[i].length, "every message handed on has payload size = length - 3");
    require(got[i].id == expected[i].id && got[i].length == expected[i].length &&
                got[i].payload == expected[i].payload,
            channel);
  }
}

std::vector<vek::Message> drain(vek::Receiver<vek::Message>& receiver, std::string_view channel) {
  std::vector<vek::Message> messages;
  for (;;) {
    auto taken = receiver.try_recv();
    if (auto* message = std::get_if<vek::Message>(&taken)) {
      messages.push_back(std::move(*message));
      continue;
    }
    require(std::get<vek::RecvError>(taken) == vek::RecvError::disconnected, channel);
    return messages;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vek::fuzz::silence_diagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Script script = read_script(data, size);
  const Expected expected = expected_messages(script);
  PortRecord record;
  {
    auto [request_sender, request_receiver] = *vek::make_waitable_channel<vek::Message>();
    auto [reply_sender, reply_receiver] = vek::make_channel<vek::Message>();
    auto [motion_sender, motion_receiver] = vek::make_channel<vek::Message>();
    for (const vek::Message& request : script.requests) {
      require(!request_sender.send(request), "requests can be queued");
    }
    auto port = std::make_unique<InMemoryPort>(script.stream, request_sender, record);
    vek::DeviceWorker worker(std::move(motion_sender), std::move(reply_sender), std::move(request_receiver),
                             std::move(port), vek::WorkerOptions{.early_wake = script.early_wake});
    worker.run();

    require(record.closed, "the worker closes the port when it stops");
    require(request_sender.send(vek::Message::request(vek::ID_GET_VERSION)).has_value(),
            "the worker lets go of its request receiver when it stops");
    // Progress: every port call consumes input, fires a fault, writes a request or ends
    // a pass; a worker that loops without these would exceed this long before a time-out.
    const std::size_t bound =
        4 * (script.stream.stream.size() + vek::fuzz::kTimeOutsInALongPause * script.stream.faults.size() +
             script.requests.size()) +
        16;
    require(record.calls <= bound, "the worker makes progress through the stream");
    if (!script.requests.empty()) {
      require(record.most_calls_before_a_write <= 3, "each queued request goes out within one pass");
    }

    require_same(drain(motion_receiver, "the motion channel carries exactly the reader's 0x41 frames, then closes"),
                 expected.motion, "the motion channel carries exactly the reader's 0x41 frames, in order");
    require_same(drain(reply_receiver, "the reply channel carries exactly the reader's other frames, then closes"),
                 expected.replies, "the reply channel carries exactly the reader's other frames, in order");

    Bytes frames;
    for (const vek::Message& request : script.requests) {
      const Bytes frame = wire_frame(request);
      frames.insert(frames.end(), frame.begin(), frame.end());
    }
    if (expected.gone) {
      require(frames.size() >= record.written.size() &&
                  std::equal(record.written.begin(), record.written.end(), frames.begin()),
              "before the device went, the queued requests were written in order");
    } else {
      require(record.written == frames, "every queued request is written once, in order, before the stop");
    }
  }
  return 0;
}
