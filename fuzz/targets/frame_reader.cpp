// Finding frame boundaries in the device's byte stream, single-threaded and without
// waiting, so that millions of streams a minute go through it.
//
// Two kinds of input, chosen by the first byte:
// - built: bytes that are no frame (printable text, or the end of a gun-motion report,
//   as a port opened in the middle of a stream delivers), then well-formed frames of the
//   sizes the device sends (the first up to 255 bytes, later ones up to the protocol's
//   1,027), with the line pausing only between frames. The reader must drop exactly the
//   leading bytes, say so once, and then find every frame whole and in order, however the
//   reads cut the stream.
// - raw: any bytes, cut anyhow, with time-outs and errors anywhere. The reader must keep
//   going, make progress, and hand on only frames that are whole: 3 to 1,027 bytes,
//   payload size = length - 3, taken from the stream as they stand.
#include <charconv>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "fuzz_check.hpp"
#include "link/frame_reader.hpp"
#include "played_stream.hpp"
#include "sim/device_frame.hpp"

using vek::fuzz::require;

namespace {

using Bytes = std::vector<std::uint8_t>;

class StreamPort final : public vek::SerialPort {
 public:
  explicit StreamPort(const vek::fuzz::StreamScript& script) : played_(script) {}
  vek::Result<std::size_t> read(std::span<std::uint8_t> buffer) override { return played_.read(buffer); }
  vek::Result<void> write_all(std::span<const std::uint8_t>) override { return {}; }
  vek::Result<vek::PortReadiness> wait_readable(int, std::chrono::milliseconds, bool) override {
    return vek::PortReadiness{.port = !played_.exhausted(), .extra = false};
  }
  bool exhausted() const { return played_.exhausted(); }
  bool gone() const { return played_.gone(); }

 private:
  vek::fuzz::PlayedStream played_;
};

// Counts what the reader says about dropped bytes; everything else it says goes nowhere.
class DroppedCounter final : public vek::DiagnosticSink {
 public:
  void write(vek::DiagnosticStream, vek::LineSource, std::string_view line) override {
    if (!line.starts_with("Dropped ")) return;
    std::size_t n = 0;
    std::from_chars(line.data() + 8, line.data() + line.size(), n);
    dropped += n;
    ++lines;
  }
  std::size_t dropped = 0;
  std::size_t lines = 0;
};

DroppedCounter* counter = nullptr;

Bytes frame(std::uint8_t id, const Bytes& payload) { return vek::sim::device_frame(id, payload); }

struct Outcome {
  std::vector<vek::Message> frames;
  bool failed = false;
};

Outcome read_all(StreamPort& port, std::size_t stream_size) {
  Outcome outcome;
  vek::FrameReader reader(port);
  // Each call drops, finds or reads something, or hits a time-out or an error.
  const std::size_t most_calls = 2 * stream_size + 64;
  for (std::size_t calls = 0;; ++calls) {
    require(calls < most_calls, "the reader makes progress through the stream");
    auto result = reader.read_frame();
    if (!result) {
      outcome.failed = true;
      if (port.gone()) return outcome;
      continue;
    }
    if (*result) {
      outcome.frames.push_back(std::move(**result));
    } else if (port.exhausted()) {
      // The line stays quiet as long as a frame that has begun waits for its next byte: a
      // search or a header under way ends and is said.
      for (int quiet = 0; quiet < vek::kQuietReadsLosingAFrame; ++quiet) {
        require(reader.read_frame().has_value(), "a quiet line is no error");
      }
      return outcome;
    }
  }
}

void built_stream(FuzzedDataProvider& input) {
  vek::fuzz::StreamScript script;
  script.read_step = input.ConsumeIntegral<std::uint8_t>();
  // The leading bytes that are no frame.
  Bytes& stream = script.stream;
  const auto lead = input.ConsumeIntegralInRange<unsigned>(0, 2);
  const auto lead_size = input.ConsumeIntegralInRange<std::size_t>(0, 300);
  if (lead == 1) {
    for (std::size_t i = 0; i < lead_size; ++i) stream.push_back(input.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E));
  } else if (lead == 2) {
    // The end of a report: anything after its first byte.
    Bytes text;
    for (std::size_t i = 0; i < std::min<std::size_t>(lead_size, 252); ++i) {
      text.push_back(input.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E));
    }
    const Bytes report = frame(0x41, text);
    const auto from = input.ConsumeIntegralInRange<std::size_t>(1, report.size());
    stream.assign(report.begin() + static_cast<std::ptrdiff_t>(from), report.end());
  }
  const std::size_t dropped = stream.size();

  std::vector<Bytes> frames;
  while (input.remaining_bytes() > 0 && frames.size() < 64) {
    const std::size_t largest = frames.empty() ? vek::kLargestDeviceFrame : vek::kLargestFrame;
    const auto id = input.ConsumeIntegral<std::uint8_t>();
    // One stray byte and a frame with no payload read as the length 0x03xx, a frame the
    // protocol can have: no reader can tell them apart, so that stream is not built.
    const std::size_t smallest = frames.empty() && dropped == 1 ? 1 : 0;
    const auto size = input.ConsumeIntegralInRange<std::size_t>(smallest, largest - 3);
    Bytes payload = input.ConsumeBytes<std::uint8_t>(size);
    payload.resize(size, 0x5A);
    if (input.ConsumeBool()) script.faults.emplace(stream.size(), vek::fuzz::Fault::timed_out);  // a pause
    frames.push_back(frame(id, payload));
    stream.insert(stream.end(), frames.back().begin(), frames.back().end());
  }

  StreamPort port(script);
  counter->dropped = counter->lines = 0;
  const Outcome outcome = read_all(port, stream.size());
  require(!outcome.failed, "a stream with pauses only has no errors");
  require(outcome.frames.size() == frames.size(), "every frame after the leading bytes is found");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const vek::Message& got = outcome.frames[i];
    require(got.length == frames[i].size() && got.id == frames[i][2] &&
                std::equal(got.payload.begin(), got.payload.end(), frames[i].begin() + 3, frames[i].end()),
            "each frame is found whole and in order");
  }
  require(counter->dropped == dropped, "exactly the leading bytes are dropped");
  require(counter->lines == (dropped > 0 ? 1u : 0u), "the dropped bytes are said once");
}

void raw_stream(FuzzedDataProvider& input) {
  vek::fuzz::StreamScript script;
  script.read_step = input.ConsumeIntegral<std::uint8_t>();
  const auto fault_every = input.ConsumeIntegral<std::uint16_t>();
  const auto fault_kinds = input.ConsumeIntegral<std::uint16_t>();
  script.stream = input.ConsumeRemainingBytes<std::uint8_t>();
  if (fault_every != 0) {
    unsigned k = 0;
    for (std::size_t at = fault_every; at < script.stream.size(); at += fault_every, ++k) {
      const unsigned kind = (fault_kinds >> (2 * (k % 8))) & 3;
      script.faults.emplace(at, kind == 3 ? vek::fuzz::Fault::gone
                                : kind == 2 ? vek::fuzz::Fault::passing
                                            : vek::fuzz::Fault::timed_out);
    }
  }
  StreamPort port(script);
  counter->dropped = counter->lines = 0;
  const Outcome outcome = read_all(port, script.stream.size());
  std::size_t taken = 0;
  for (const vek::Message& got : outcome.frames) {
    require(got.length >= 3 && got.length <= vek::kLargestFrame, "a frame's length is one the protocol has");
    require(got.payload.size() + 3 == got.length, "every frame has payload size = length - 3");
    taken += got.length;
  }
  require(taken + counter->dropped <= script.stream.size(), "no byte is used twice");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto sink = std::make_shared<DroppedCounter>();
  counter = sink.get();
  vek::install_diagnostic_sink(std::move(sink));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    built_stream(input);
  } else {
    raw_stream(input);
  }
  return 0;
}
