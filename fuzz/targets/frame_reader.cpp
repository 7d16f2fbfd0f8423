// Putting frames together from the device's bytes and finding their boundaries, on one
// thread and without waiting: the pieces of the line come with the times they came (a
// virtual clock), and the reader is told of the quiet line exactly when its deadline says,
// as the browser's timers do, so millions of streams a minute go through it.
//
// Two kinds of input, chosen by the first byte:
// - built: bytes that are no frame, then well-formed frames of the sizes the device sends
//   (3 to 255 bytes), whose bytes may trickle in with pauses shorter than the gap limit.
//   The leading bytes are printable text or the end of a gun-motion report (as a port
//   opened in the middle of a stream delivers): the reader must drop exactly them, say so
//   once, and find every frame whole and in order, however the stream is cut. Or they are
//   any bytes at all, followed by a quiet gap of the limit: the frames after the gap must
//   all be found, whole and in order, whatever the noise made.
// - raw: any bytes, cut anyhow, at any times. Every frame handed on is one the device can
//   send (3 to 255 bytes, payload size = length - 3), and once the line has gone quiet every
//   byte has been either part of exactly one frame or dropped and said.
#include <charconv>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "fuzz_check.hpp"
#include "link/frame_reader.hpp"
#include "sim/device_frame.hpp"

using vek::fuzz::require;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = vek::FrameReader::Clock;
using std::chrono::milliseconds;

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

struct Piece {
  Bytes bytes;
  Clock::time_point at;
};

// Hands the pieces to a reader in order, and the quiet line at each deadline that comes
// before the next piece and after the last; returns every frame in the order handed on.
std::vector<vek::Message> read_all(const std::vector<Piece>& pieces) {
  vek::FrameReader reader;
  std::vector<vek::Message> frames;
  const auto take = [&] {
    while (auto frame = reader.take()) frames.push_back(std::move(*frame));
  };
  const auto quiet_until = [&](std::optional<Clock::time_point> until) {
    // Each deadline gives up a frame, drops a byte or says a search: a bounded number.
    for (std::size_t calls = 0;; ++calls) {
      const auto deadline = reader.deadline();
      if (!deadline || (until && *deadline > *until)) return;
      require(calls < 2 * reader.bytes_received() + 4, "each deadline makes progress");
      reader.quiet_until(*deadline);
      take();
    }
  };
  for (const Piece& piece : pieces) {
    quiet_until(piece.at);
    reader.received(piece.bytes, piece.at);
    take();
  }
  quiet_until(std::nullopt);
  return frames;
}

Bytes frame(std::uint8_t id, const Bytes& payload) { return vek::sim::device_frame(id, payload); }

// Cuts bytes into pieces of at most `step` (0: whole), each `pause` after the one before.
void cut(const Bytes& bytes, std::size_t step, milliseconds pause, Clock::time_point& at, std::vector<Piece>& into) {
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t n = step == 0 ? bytes.size() - from : std::min(step, bytes.size() - from);
    into.push_back({Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                          bytes.begin() + static_cast<std::ptrdiff_t>(from + n)),
                    at});
    from += n;
    at += pause;
  }
}

void built_stream(FuzzedDataProvider& input) {
  const std::size_t step = input.ConsumeIntegral<std::uint8_t>();
  const auto lead = input.ConsumeIntegralInRange<unsigned>(0, 3);
  const auto lead_size = input.ConsumeIntegralInRange<std::size_t>(0, 300);
  Bytes leading;
  if (lead == 1) {
    for (std::size_t i = 0; i < lead_size; ++i) {
      leading.push_back(input.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E));
    }
  } else if (lead == 2) {
    // The end of a report: anything after its first byte.
    Bytes text;
    for (std::size_t i = 0; i < std::min<std::size_t>(lead_size, 252); ++i) {
      text.push_back(input.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E));
    }
    const Bytes report = frame(0x41, text);
    const auto from = input.ConsumeIntegralInRange<std::size_t>(1, report.size());
    leading.assign(report.begin() + static_cast<std::ptrdiff_t>(from), report.end());
  } else if (lead == 3) {
    leading = input.ConsumeBytes<std::uint8_t>(lead_size);
  }

  std::vector<Piece> pieces;
  Clock::time_point at{};
  cut(leading, step, milliseconds(input.ConsumeIntegralInRange<int>(0, 499)), at, pieces);
  // Noise of any kind ends with the line quiet for the gap: what comes next starts afresh.
  if (lead == 3) at += vek::kByteGapLimit;

  std::vector<Bytes> frames;
  while (input.remaining_bytes() > 0 && frames.size() < 64) {
    const auto id = input.ConsumeIntegral<std::uint8_t>();
    const auto size = input.ConsumeIntegralInRange<std::size_t>(0, vek::kLargestDeviceFrame - 3);
    Bytes payload = input.ConsumeBytes<std::uint8_t>(size);
    payload.resize(size, 0x5A);
    frames.push_back(frame(id, payload));
    // Its bytes may trickle in, each a while after the one before, but never as late as
    // the gap.
    cut(frames.back(), input.ConsumeIntegral<std::uint8_t>(),
        milliseconds(input.ConsumeIntegralInRange<int>(0, vek::kByteGapLimit.count() - 1)), at, pieces);
  }

  counter->dropped = counter->lines = 0;
  const std::vector<vek::Message> found = read_all(pieces);
  require(found.size() >= frames.size(), "every frame after the leading bytes is found");
  if (lead != 3) require(found.size() == frames.size(), "nothing is made of bytes that are no frame");
  const std::size_t first = found.size() - frames.size();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const vek::Message& got = found[first + i];
    require(got.length == frames[i].size() && got.id == frames[i][2] &&
                std::equal(got.payload.begin(), got.payload.end(), frames[i].begin() + 3, frames[i].end()),
            "each frame is found whole and in order");
  }
  if (lead != 3) {
    require(counter->dropped == leading.size(), "exactly the leading bytes are dropped");
    require(counter->lines == (leading.empty() ? 0u : 1u), "the dropped bytes are said once");
  }
}

void raw_stream(FuzzedDataProvider& input) {
  std::vector<Piece> pieces;
  Clock::time_point at{};
  std::size_t size = 0;
  while (input.remaining_bytes() > 0) {
    at += milliseconds(input.ConsumeIntegralInRange<int>(0, 1000));
    Bytes bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(1, 64));
    size += bytes.size();
    pieces.push_back({std::move(bytes), at});
  }
  counter->dropped = counter->lines = 0;
  std::size_t taken = 0;
  for (const vek::Message& got : read_all(pieces)) {
    require(got.length >= 3 && got.length <= vek::kLargestDeviceFrame, "a frame's length is one the device sends");
    require(got.payload.size() + 3 == got.length, "every frame has payload size = length - 3");
    taken += got.length;
  }
  require(taken + counter->dropped == size, "every byte is in one frame or dropped, once the line is quiet");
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
