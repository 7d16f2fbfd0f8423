// Whatever bytes arrive on the serial port, the device worker must keep going, hand on
// exactly the frames the stream holds (payload size = length - 3, gun-motion reports on
// the motion channel only, everything else on the reply channel only), still write the
// queued requests in order, and stop cleanly when asked, letting go of the port and of
// every channel end.
//
// The input is the byte stream, followed at its end by a few bytes that choose how the
// in-memory port cuts it into reads, where it fails a read (time-out or other error),
// whether the worker wakes early for requests, and which requests are queued.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <map>
#include <memory>
#include <vector>

#include "fuzz_check.hpp"
#include "link/channel.hpp"
#include "link/device_worker.hpp"
#include "link/message.hpp"
#include "link/serial_port.hpp"

using vek::fuzz::require;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Fault {
  bool timed_out;  // otherwise a read error of the system's
  bool fired = false;
};

struct Script {
  Bytes stream;
  std::size_t read_step = 0;             // largest read; 0 for no limit
  std::map<std::size_t, Fault> faults;   // one failed read when the stream reaches the position
  bool early_wake = true;
  std::vector<vek::Message> requests;
};

// What the worker must have done, worked out from the stream alone: frames are read
// back to back, a failed read loses the bytes of the frame it was reading, and a frame
// length below 3 is only its two length bytes.
struct Expected {
  std::vector<vek::Message> motion;
  std::vector<vek::Message> replies;
};

Expected expected_messages(const Script& script) {
  Expected expected;
  const Bytes& stream = script.stream;
  std::map<std::size_t, Fault> faults = script.faults;
  std::size_t position = 0;
  // Reads n bytes in full, or fails at the first pending fault or at the end of the stream.
  const auto take = [&](std::size_t n) {
    auto fault = faults.lower_bound(position);
    if (fault != faults.end() && fault->second.fired) ++fault;  // only the one at position can have fired
    if (fault != faults.end() && fault->first < position + n) {
      fault->second.fired = true;
      position = fault->first;
      return false;
    }
    if (position + n > stream.size()) {
      position = stream.size();
      return false;
    }
    position += n;
    return true;
  };
  while (position < stream.size()) {
    if (!take(2)) continue;
    const unsigned length = stream[position - 2] | (stream[position - 1] << 8);
    if (length < 3) continue;
    const std::size_t body = position;
    if (!take(length - 2)) continue;
    vek::Message message;
    message.length = length;
    message.id = stream[body];
    message.payload.assign(stream.begin() + static_cast<std::ptrdiff_t>(body) + 1,
                           stream.begin() + static_cast<std::ptrdiff_t>(body + length - 2));
    (message.id == vek::ID_GUN_MOTION ? expected.motion : expected.replies).push_back(std::move(message));
  }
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
  bool closed = false;
};

// Plays the stream back without waiting: where a real port would wait out its read
// time-out, this one answers at once. When the stream is used up it queues the stop
// request, as discovery does for a device it gives up on.
class InMemoryPort final : public vek::SerialPort {
 public:
  InMemoryPort(Script& script, vek::Sender<vek::Message> requests, PortRecord& record)
      : script_(script), requests_(std::move(requests)), record_(record) {}
  ~InMemoryPort() override { record_.closed = true; }

  vek::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    ++record_.calls;
    if (auto fault = script_.faults.find(position_); fault != script_.faults.end() && !fault->second.fired) {
      fault->second.fired = true;
      if (fault->second.timed_out) return vek::failure(vek::LinkError::timed_out);
      return vek::failure(std::error_code(EIO, std::system_category()));
    }
    if (position_ == script_.stream.size()) {
      stop_once();
      return vek::failure(vek::LinkError::timed_out);
    }
    std::size_t n = std::min(buffer.size(), script_.stream.size() - position_);
    if (script_.read_step != 0) n = std::min(n, script_.read_step);
    if (auto next = script_.faults.upper_bound(position_); next != script_.faults.end()) {
      n = std::min(n, next->first - position_);
    }
    std::copy_n(script_.stream.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
    position_ += n;
    return n;
  }

  vek::Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    ++record_.calls;
    record_.written.insert(record_.written.end(), bytes.begin(), bytes.end());
    return {};
  }

  vek::Result<vek::PortReadiness> wait_readable(int extra_fd, std::chrono::milliseconds,
                                                bool watch_port) override {
    ++record_.calls;
    // A pending fault counts as input: a real port reports an error as readable too.
    const bool input = watch_port && position_ < script_.stream.size();
    if (watch_port && !input) stop_once();
    return vek::PortReadiness{input, readable(extra_fd)};
  }

 private:
  void stop_once() {
    if (stopped_) return;
    stopped_ = true;
    require(!requests_.send(vek::Message::request(vek::ID_STOP_WORKER)), "the worker takes requests");
  }

  Script& script_;
  vek::Sender<vek::Message> requests_;
  PortRecord& record_;
  std::size_t position_ = 0;
  bool stopped_ = false;
};

Script read_script(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Script script;
  const auto flags = input.ConsumeIntegral<std::uint8_t>();
  script.early_wake = (flags & 1) == 0;
  const unsigned request_count = (flags >> 1) & 3;
  script.read_step = input.ConsumeIntegral<std::uint8_t>();
  const auto fault_every = input.ConsumeIntegral<std::uint16_t>();
  const auto fault_kinds = input.ConsumeIntegral<std::uint8_t>();
  for (unsigned i = 0; i < request_count; ++i) {
    const auto id = input.ConsumeIntegral<std::uint8_t>();
    const auto payload_size = input.ConsumeIntegralInRange<std::size_t>(0, 7);
    script.requests.push_back(vek::Message::request(id, Bytes(payload_size, static_cast<std::uint8_t>(0xA0 + i))));
  }
  script.stream = input.ConsumeRemainingBytes<std::uint8_t>();
  if (fault_every != 0) {
    unsigned k = 0;
    for (std::size_t at = fault_every; at < script.stream.size(); at += fault_every, ++k) {
      const bool other = (fault_kinds >> (k % 8)) & 1;
      script.faults.emplace(at, Fault{.timed_out = !other});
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
  // The worker logs every frame on standard output; the fuzzer reports on standard error.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script = read_script(data, size);
  const Expected expected = expected_messages(script);
  PortRecord record;
  {
    auto [request_sender, request_receiver] = vek::make_channel<vek::Message>(true);
    auto [reply_sender, reply_receiver] = vek::make_channel<vek::Message>();
    auto [motion_sender, motion_receiver] = vek::make_channel<vek::Message>();
    for (const vek::Message& request : script.requests) {
      require(!request_sender.send(request), "requests can be queued");
    }
    auto port = std::make_unique<InMemoryPort>(script, request_sender, record);
    vek::DeviceWorker worker(std::move(motion_sender), std::move(reply_sender), std::move(request_receiver),
                             std::move(port), vek::WorkerOptions{.early_wake = script.early_wake});
    worker.run();

    require(record.closed, "the worker closes the port when it stops");
    require(request_sender.send(vek::Message::request(vek::ID_GET_VERSION)).has_value(),
            "the worker lets go of its request receiver when it stops");
    // Progress: every port call consumes input, fires a fault, writes a request or ends
    // a pass; a worker that loops without these would exceed this long before a time-out.
    const std::size_t bound = 4 * (script.stream.size() + script.faults.size() + script.requests.size()) + 16;
    require(record.calls <= bound, "the worker makes progress through the stream");

    require_same(drain(motion_receiver, "the motion channel carries exactly the stream's 0x41 frames, then closes"),
                 expected.motion, "the motion channel carries exactly the stream's 0x41 frames, in order");
    require_same(drain(reply_receiver, "the reply channel carries exactly the stream's other frames, then closes"),
                 expected.replies, "the reply channel carries exactly the stream's other frames, in order");

    Bytes frames;
    for (const vek::Message& request : script.requests) {
      const Bytes frame = wire_frame(request);
      frames.insert(frames.end(), frame.begin(), frame.end());
    }
    require(record.written == frames, "every queued request is written once, in order, before the stop");
  }
  return 0;
}
