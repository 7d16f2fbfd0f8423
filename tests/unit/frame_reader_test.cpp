// Finding frame boundaries in the bytes from the device: a stream that starts in the
// middle of a frame (the port opened while the VEK streamed its reports), a frame cut
// short, garbage, lengths no frame can have. Played from a scripted port, so every case
// is exact; the log lines are part of what is checked.
#include "link/frame_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sim/device_frame.hpp"
#include "support/bytes.hpp"
#include "support/output_capture.hpp"
#include "support/scripted_port.hpp"

namespace vek {
namespace {

using test::Bytes;
using Lines = std::vector<std::string>;

Bytes frame(std::uint8_t id, std::string_view payload) { return sim::device_frame(id, payload); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes text(std::string_view bytes) { return Bytes(bytes.begin(), bytes.end()); }

const Bytes kReport = frame(0x41, "x=12 y=-3 z=981");
const Bytes kSettings{0x07, 0x00, 0x48, 0x01, 0x00, 0x05, 0x02};
// The end of a report that began before the port was opened.
const Bytes kReportTail = text("=7 y=1 z=980");

struct Read {
  std::vector<Message> frames;
  Lines lines;  // every line but the frames' own
};

// Reads until the stream is used up and the line has gone quiet.
Read read_all(test::ScriptedPort& port) {
  Read read;
  test::OutputCapture output(DiagnosticStream::output);
  FrameReader reader(port);
  for (int calls = 0; calls < 10000; ++calls) {
    auto result = reader.read_frame();
    EXPECT_TRUE(result) << result.error().message();
    if (!result) break;
    if (*result) read.frames.push_back(std::move(**result));
    if (!*result && port.exhausted()) break;
  }
  for (const std::string& line : output.lines()) {
    if (!line.starts_with("length=") && !line.starts_with("data=") && !line.starts_with("message=")) {
      read.lines.push_back(line);
    }
  }
  return read;
}

TEST(FrameReader, FindsTheFramesBehindBytesThatAreNoFrame) {
  const Bytes cut_report(kReport.begin(), kReport.begin() + 8);
  const struct {
    const char* what;
    Bytes stream;
    std::vector<std::size_t> quiet;  // where the line pauses
    std::vector<Bytes> frames;       // whole frames, as they must come out
    Lines lines;
  } cases[] = {
      {"a stream of reports, opened in the middle of one", kReportTail + kReport + kReport, {},
       {kReport, kReport}, {"Dropped 12 bytes to find the start of a frame"}},
      {"in the middle of one, and another cut short by a pause",
       kReportTail + cut_report + kSettings, {kReportTail.size() + cut_report.size()}, {kSettings},
       {"Dropped 12 bytes to find the start of a frame",
        "Error reading payload: Operation timed out, expected 000f bytes"}},
      {"garbage, then a frame", Bytes{0xFF, 0x13, 0x37, 0x99} + kSettings, {}, {kSettings},
       {"Dropped 4 bytes to find the start of a frame"}},
      {"a length of 0xFFFF", Bytes{0xFF, 0xFF} + kSettings + kReport, {}, {kSettings, kReport},
       {"Dropped 2 bytes to find the start of a frame"}},
      {"lengths 0, 1 and 2, too short for an identifier",
       Bytes{0x00, 0x00} + kSettings + Bytes{0x01, 0x00} + kReport + Bytes{0x02, 0x00} + kSettings, {},
       {kSettings, kReport, kSettings},
       {"Dropped 2 bytes to find the start of a frame", "Dropped 2 bytes to find the start of a frame",
        "Dropped 2 bytes to find the start of a frame"}},
      {"a quiet VEK: frames alone, nothing dropped", kSettings + kReport + frame(0x01, "VEK 2.1.0"), {},
       {kSettings, kReport, frame(0x01, "VEK 2.1.0")}, {}},
      {"a tail, a pause, then frames", kReportTail + kReport, {kReportTail.size()}, {kReport},
       {"Dropped 12 bytes to find the start of a frame"}},
  };
  for (const std::size_t step : {0u, 1u, 3u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", reads of at most " + std::to_string(step) + " bytes");
      test::ScriptedPort port(c.stream, step);
      // A pause as long as the wait for a frame's next byte.
      for (std::size_t at : c.quiet) port.quiet_at(at, kQuietReadsLosingAFrame);
      const Read read = read_all(port);
      ASSERT_EQ(read.frames.size(), c.frames.size());
      for (std::size_t i = 0; i < c.frames.size(); ++i) {
        EXPECT_EQ(read.frames[i].length, c.frames[i].size());
        EXPECT_EQ(read.frames[i].id, c.frames[i][2]);
        EXPECT_EQ(read.frames[i].payload, Bytes(c.frames[i].begin() + 3, c.frames[i].end()));
      }
      EXPECT_EQ(read.lines, c.lines);
    }
  }
}

TEST(FrameReader, TheProtocolsLargestFrameIsReadWholeButNotTrustedWhileSearching) {
  const Bytes large = frame(0x45, std::string(1024, 'c'));
  test::ScriptedPort quiet_line(large + kSettings + large);
  const Read read = read_all(quiet_line);
  ASSERT_EQ(read.frames.size(), 3u);
  EXPECT_EQ(read.frames[0].payload.size(), 1024u);
  EXPECT_EQ(read.frames[2].payload.size(), 1024u);
  EXPECT_TRUE(read.lines.empty());

  // While bytes keep coming that fit no frame, a length over 255 cannot be a frame the
  // device sends: the bytes are dropped one by one until a frame begins.
  test::ScriptedPort searching(text("xy") + Bytes{0x03, 0x04} + kSettings);
  const Read searched = read_all(searching);
  ASSERT_EQ(searched.frames.size(), 1u);
  EXPECT_EQ(searched.frames[0].id, 0x48);
  EXPECT_EQ(searched.lines, Lines{"Dropped 4 bytes to find the start of a frame"});
}

TEST(FrameReader, AStreamWithNoFrameLeavesEachReadAfterABoundedNumberOfBytes) {
  // Reports without their length bytes, endlessly: no boundary to find. Each call gives up
  // after kMostDroppedPerRead bytes, so the worker gets on with its requests in between.
  Bytes stream;
  for (int i = 0; i < 100; ++i) stream = stream + text("x=12 y=-3 z=981 ");
  test::ScriptedPort port(stream);
  test::DiscardedOutput quiet(DiagnosticStream::output);
  FrameReader reader(port);
  int calls = 0;
  while (!port.exhausted() && calls < 10000) {
    auto result = reader.read_frame();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    ++calls;
  }
  EXPECT_GE(calls, static_cast<int>(stream.size() / kMostDroppedPerRead));
}

}  // namespace
}  // namespace vek
