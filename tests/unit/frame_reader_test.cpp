// Putting frames together from the bytes of the line, and finding their boundaries again:
// a stream that starts in the middle of a frame (the port opened while the VEK streamed its
// reports), stray bytes and noise, frames whose bytes trickle in, frames cut short. The
// reader is handed the pieces with the times they came, so every case is exact, the time
// each frame is ready included; the log lines are part of what is checked.
#include "link/frame_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sim/device_frame.hpp"
#include "support/bytes.hpp"
#include "support/output_capture.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using Lines = std::vector<std::string>;
using Clock = FrameReader::Clock;

Bytes frame(std::uint8_t id, std::string_view payload) { return sim::device_frame(id, payload); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes text(std::string_view bytes) { return Bytes(bytes.begin(), bytes.end()); }

const Bytes kReport = frame(0x41, "x=12 y=-3 z=981");
const Bytes kSettings{0x07, 0x00, 0x48, 0x01, 0x00, 0x05, 0x02};
const Bytes kVersion = frame(0x01, "VEK 2.1.0");
// The end of a report that began before the port was opened.
const Bytes kReportTail = text("=7 y=1 z=980");

// A piece of the line and when it came, in milliseconds from the start.
struct Piece {
  Bytes bytes;
  int at_ms = 0;
};

struct Found {
  Bytes frame;  // as it stood on the line
  int at_ms;    // when it was handed on
};

struct Read {
  std::vector<Found> frames;
  Lines lines;  // every line but the frames' own
};

// Hands the reader each piece at its time, byte by byte where `bytewise`, telling it of the
// quiet line every 100 ms between them (as the worker does) and for a second after the last.
Read read_all(const std::vector<Piece>& pieces, bool bytewise = false) {
  Read read;
  test::OutputCapture output(DiagnosticStream::output);
  FrameReader reader;
  const Clock::time_point start{};
  int now = 0;
  const auto take = [&] {
    while (auto message = reader.take()) {
      Bytes whole = {static_cast<std::uint8_t>(message->length), static_cast<std::uint8_t>(message->length >> 8),
                     static_cast<std::uint8_t>(message->id)};
      read.frames.push_back({whole + message->payload, now});
    }
  };
  const auto quiet_until = [&](int until) {
    for (int tick = now + 100; tick <= until; tick += 100) {
      now = tick;
      reader.quiet_until(start + std::chrono::milliseconds(now));
      take();
    }
    now = until;
  };
  for (const Piece& piece : pieces) {
    quiet_until(piece.at_ms);
    if (bytewise) {
      for (const std::uint8_t byte : piece.bytes) reader.received(std::span(&byte, 1), start + std::chrono::milliseconds(now));
    } else {
      reader.received(piece.bytes, start + std::chrono::milliseconds(now));
    }
    take();
  }
  quiet_until(now + 1000);
  EXPECT_FALSE(reader.deadline()) << "something still waits on a line quiet for a second";
  for (const std::string& line : output.lines()) {
    if (!line.starts_with("length=") && !line.starts_with("data=") && !line.starts_with("message=")) {
      read.lines.push_back(line);
    }
  }
  return read;
}

TEST(FrameReader, FindsEveryFrameBehindBytesThatAreNoFrameAsSoonAsItIsWhole) {
  const Bytes cut_report(kReport.begin(), kReport.begin() + 8);
  const struct {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<Found> frames;
    Lines lines;
  } cases[] = {
      {"a quiet VEK: frames alone, nothing dropped", {{kSettings + kReport + kVersion, 0}},
       {{kSettings, 0}, {kReport, 0}, {kVersion, 0}}, {}},
      {"a stream of reports, opened in the middle of one", {{kReportTail + kReport + kReport, 0}},
       {{kReport, 0}, {kReport, 0}}, {"Dropped 12 bytes to find the start of a frame"}},
      {"garbage, then a frame", {{Bytes{0xFF, 0x13, 0x37, 0x99} + kSettings, 0}}, {{kSettings, 0}},
       {"Dropped 4 bytes to find the start of a frame"}},
      {"a length of 0xFFFF", {{Bytes{0xFF, 0xFF} + kSettings + kReport, 0}}, {{kSettings, 0}, {kReport, 0}},
       {"Dropped 2 bytes to find the start of a frame"}},
      {"lengths 0, 1 and 2, too short for an identifier",
       {{Bytes{0x00, 0x00} + kSettings + Bytes{0x01, 0x00} + kReport + Bytes{0x02, 0x00} + kSettings, 0}},
       {{kSettings, 0}, {kReport, 0}, {kSettings, 0}},
       {"Dropped 2 bytes to find the start of a frame", "Dropped 2 bytes to find the start of a frame",
        "Dropped 2 bytes to find the start of a frame"}},
      // A stray byte and the answer's first byte read as 0x0700 or more: no device frame.
      {"a stray byte 200 ms before an answer", {{{0x00}, 0}, {kSettings, 200}}, {{kSettings, 200}},
       {"Dropped 1 byte to find the start of a frame"}},
      {"a stray byte on its own is said once the line is quiet", {{{0x00}, 0}, {kSettings, 900}},
       {{kSettings, 900}}, {"Dropped 1 byte to find the start of a frame"}},
      // Two bytes of noise that read as 528 between two reports cost neither.
      {"noise between reports", {{kReport + Bytes{0x10, 0x02} + kReport, 0}}, {{kReport, 0}, {kReport, 0}},
       {"Dropped 2 bytes to find the start of a frame"}},
      // Noise whose first bytes read as 224, a length that fits: the answer after it is
      // found once the line has been quiet for the gap, searched again behind the first byte.
      {"boot noise that reads as a length, then the answer", {{Bytes{0xE0, 0x00} + text("boot"), 0}, {kVersion, 5}},
       {{kVersion, 505}},
       {"Error reading payload: Operation timed out, expected 00dd bytes",
        "Dropped 6 bytes to find the start of a frame"}},
      {"a report cut short by a pause, then settings", {{cut_report, 0}, {kSettings, 700}}, {{kSettings, 700}},
       {"Error reading payload: Operation timed out, expected 000f bytes",
        "Dropped 8 bytes to find the start of a frame"}},
      {"a tail, a pause, then frames", {{kReportTail, 0}, {kReport, 300}}, {{kReport, 300}},
       {"Dropped 12 bytes to find the start of a frame"}},
      // The largest device frame is read; one larger is none of the device's.
      {"the largest frame the device sends", {{frame(0x01, std::string(252, 'v')), 0}},
       {{frame(0x01, std::string(252, 'v')), 0}}, {}},
  };
  for (const bool bytewise : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (bytewise ? ", a byte at a time" : ", in pieces"));
      const Read read = read_all(c.pieces, bytewise);
      ASSERT_EQ(read.frames.size(), c.frames.size());
      for (std::size_t i = 0; i < c.frames.size(); ++i) {
        EXPECT_EQ(read.frames[i].frame, c.frames[i].frame) << i;
        EXPECT_EQ(read.frames[i].at_ms, c.frames[i].at_ms) << i;
      }
      EXPECT_EQ(read.lines, c.lines);
    }
  }
}

TEST(FrameReader, AFrameWhoseBytesTrickleInIsWholeAsLongAsNoGapReachesTheLimit) {
  // A slow VEK: a byte every 50 ms, every fourth 110 ms late, one 490 ms late.
  std::vector<Piece> pieces;
  int at = 0;
  for (std::size_t i = 0; i < kVersion.size(); ++i) {
    pieces.push_back({{kVersion[i]}, at});
    at += i == 5 ? 490 : i % 4 == 3 ? 110 : 50;
  }
  const Read read = read_all(pieces);
  ASSERT_EQ(read.frames.size(), 1u);
  EXPECT_EQ(read.frames[0].frame, kVersion);
  EXPECT_EQ(read.frames[0].at_ms, pieces.back().at_ms);
  EXPECT_TRUE(read.lines.empty());

  // A gap of the limit inside the frame loses it; what follows the gap is read.
  const Read cut = read_all({{Bytes(kVersion.begin(), kVersion.begin() + 6), 0},
                             {Bytes(kVersion.begin() + 6, kVersion.end()) + kSettings, 500}});
  ASSERT_EQ(cut.frames.size(), 1u);
  EXPECT_EQ(cut.frames[0].frame, kSettings);
}

TEST(FrameReader, HoldsNoMoreThanAFrameWhateverComes) {
  // Endless text, and a frame larger than any the device sends: nothing is ever handed on,
  // and what is held never grows past a frame.
  FrameReader reader;
  test::DiscardedOutput quiet(DiagnosticStream::output);
  const Bytes text_stream = text("x=12 y=-3 z=981 ");
  const Bytes large = frame(0x45, std::string(1024, 'c'));
  for (int i = 0; i < 200; ++i) {
    reader.received(i % 2 ? text_stream : large, Clock::time_point{} + std::chrono::milliseconds(i));
    EXPECT_FALSE(reader.take());
  }
  EXPECT_EQ(reader.bytes_received(), 100 * (text_stream.size() + large.size()));
  reader.received(kSettings, Clock::time_point{} + 200ms);
  auto settings = reader.take();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->id, 0x48);
}

}  // namespace
}  // namespace vek
