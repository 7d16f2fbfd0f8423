// The simulated device seen from a plain host: the real serial port, no worker.
#include "sim/simulated_vek.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "link/message.hpp"
#include "link/serial_port.hpp"
#include "support/bytes.hpp"

namespace vek::sim {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using Clock = std::chrono::steady_clock;

// The host's end of the line, played by the test: the serial port, frames as they are.
class HostEnd {
 public:
  // A failed open leaves `port_` null instead of failing here, so each test must check `open()`
  // before it sends or reads: the other methods use the pointer unchecked.
  explicit HostEnd(const std::string& path) {
    auto opened = open_serial_port(path);
    if (opened) port_ = std::move(*opened);
  }
  bool open() const { return port_ != nullptr; }

  void send(const Message& message) { EXPECT_TRUE(port_->write_all(encode_frame(message))); }

  // The next whole frame from the device (length bytes included), or none by the deadline.
  std::optional<Bytes> read_frame(std::chrono::milliseconds within = 3s) {
    const auto deadline = Clock::now() + within;
    Bytes header(2);
    // A `timed_out` here only means that one wait inside the port ran out, so the header is tried
    // again until the deadline. Another error ends the read at once. The body below gets a single
    // attempt.
    for (;;) {
      auto read = read_exact(*port_, header);
      if (read) break;
      if (read.error() != LinkError::timed_out || Clock::now() > deadline) return std::nullopt;
    }
    // The length is little-endian and counts its own two bytes: 07 00 announces seven bytes, of
    // which five are still to be read.
    const std::size_t length = header[0] | (header[1] << 8);
    Bytes frame = header;
    // An announced length of 0 or 1 still keeps the two header bytes, so `subspan(2)` below stays
    // in range and is merely empty.
    frame.resize(std::max<std::size_t>(length, 2));
    if (!read_exact(*port_, std::span(frame).subspan(2))) return std::nullopt;
    return frame;
  }

  // For tests that need bytes without frame boundaries, or the error itself, which `read_frame`
  // reduces to none.
  SerialPort& port() { return *port_; }

 private:
  std::unique_ptr<SerialPort> port_;
};

// Answers have the same layout as requests, so the request encoder also builds the frames expected
// from the device.
Bytes frame_of(std::uint8_t id, const Bytes& payload) {
  return encode_frame(Message::request(id, payload));
}

TEST(SimulatedVek, AnswersVersionSettingsAndWritesAsConfigured) {
  sim::SimulatedVek device({.version = "VEK 9.8.7", .settings = {5, 6, 1, 2}});
  HostEnd host(device.port_path());
  ASSERT_TRUE(host.open());

  host.send(Message::request(ID_GET_VERSION));
  EXPECT_EQ(host.read_frame(), frame_of(ID_GET_VERSION, test::bytes_of("VEK 9.8.7")));
  host.send(Message::request(ID_GET_SETTINGS));
  EXPECT_EQ(host.read_frame(), frame_of(ID_GET_SETTINGS, {5, 6, 1, 2}));
  // A written record is kept, as the device keeps it.
  host.send(Message::request(ID_SET_SETTINGS, {1, 0, 0, 7}));
  EXPECT_EQ(host.read_frame(), frame_of(ID_SET_SETTINGS, {0}));
  host.send(Message::request(ID_GET_SETTINGS));
  // Only the last two bytes follow the write: {5, 6, 1, 2} overwritten with {1, 0, 0, 7} reads
  // back as {5, 6, 0, 7}.
  EXPECT_EQ(host.read_frame(), frame_of(ID_GET_SETTINGS, {5, 6, 0, 7}));

  ASSERT_TRUE(device.wait_for_frames(4, 3s));
  // Frames are recorded whole. A request without payload is 3 bytes long (two of length, one
  // identifier), and the four settings bytes make that 7.
  EXPECT_EQ(device.received_frames(),
            (std::vector<Bytes>{{3, 0, 0x01}, {3, 0, 0x48}, {7, 0, 0x49, 1, 0, 0, 7}, {3, 0, 0x48}}));
}

TEST(SimulatedVek, FaultsChangeWhatComesBack) {
  struct Case {
    const char* name;
    std::function<void(sim::SimConfig&)> fault;
    Message request;
    std::optional<Bytes> answer;
  };
  const Case cases[] = {
      {"silent", [](sim::SimConfig& c) { c.silent = true; }, Message::request(ID_GET_VERSION), std::nullopt},
      {"no acknowledgement", [](sim::SimConfig& c) { c.acknowledge = false; },
       Message::request(ID_SET_SETTINGS, {1, 0, 1, 0}), std::nullopt},
      {"no acknowledgement, still answers reads", [](sim::SimConfig& c) { c.acknowledge = false; },
       Message::request(ID_GET_VERSION), frame_of(ID_GET_VERSION, test::bytes_of("VEK 2.1.0"))},
      {"wrong reply identifier", [](sim::SimConfig& c) { c.wrong_reply_id = 0x41; }, Message::request(ID_GET_SETTINGS),
       frame_of(0x41, {0, 0, 1, 0})},
      {"unknown request", [](sim::SimConfig&) {}, Message::request(0x30), std::nullopt},
  };
  for (const auto& c : cases) {
    sim::SimulatedVek device;
    device.configure(c.fault);
    HostEnd host(device.port_path());
    ASSERT_TRUE(host.open()) << c.name;
    host.send(c.request);
    // An expected answer ends the wait as soon as it arrives, so 3 s costs nothing; expected
    // silence is always waited out, hence the shorter limit.
    EXPECT_EQ(host.read_frame(c.answer ? 3s : 300ms), c.answer) << c.name;
    ASSERT_TRUE(device.wait_for_frames(1, 3s)) << c.name;
    // The request must be on record even when nothing came back, which tells a device that keeps
    // silent from a request that got lost.
    EXPECT_EQ(device.received_frames().front(), encode_frame(c.request)) << c.name;
  }
}

TEST(SimulatedVek, LateReplyComesAfterItsDelay) {
  sim::SimulatedVek device({.reply_delay = 300ms});
  HostEnd host(device.port_path());
  ASSERT_TRUE(host.open());
  // Taken before the request goes out, so the time measured below includes the whole delay.
  const auto start = Clock::now();
  host.send(Message::request(ID_GET_VERSION));
  // Gives up inside the 300 ms delay; the next read must then still get the same reply.
  EXPECT_FALSE(host.read_frame(150ms));
  EXPECT_TRUE(host.read_frame(3s));
  EXPECT_GE(Clock::now() - start, 300ms);
}

TEST(SimulatedVek, StreamsMotionReportsWhileTheTestRuns) {
  sim::SimulatedVek device({.motion_interval = 5ms});
  HostEnd host(device.port_path());
  ASSERT_TRUE(host.open());
  host.send(Message::request(ID_GUN_MOTION, {1}));
  for (int index = 0; index < 3; ++index) {
    const std::string expected = "x=" + std::to_string(12 + index) + " y=-3 z=981 n=" + std::to_string(index);
    EXPECT_EQ(host.read_frame(), frame_of(ID_GUN_MOTION, test::bytes_of(expected)));
  }
  EXPECT_TRUE(device.motion_running());
  host.send(Message::request(ID_GUN_MOTION, {0}));
  // The start was the first frame and the stop is the second. Without this wait the check below
  // could run before the device has seen the stop.
  ASSERT_TRUE(device.wait_for_frames(2, 3s));
  EXPECT_FALSE(device.motion_running());
  const auto sent = device.motion_reports_sent();
  // Ten report intervals, enough for a stream that is still running to raise the count.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(device.motion_reports_sent(), sent);

  device.configure([](sim::SimConfig& c) { c.motion_text = [](std::uint64_t i) { return "report " + std::to_string(i); }; });
  // Reports sent before the stop may still be in the line. They are read off until 200 ms pass
  // without one, or the first of them would be taken for the new report below.
  while (host.read_frame(200ms)) {
  }
  host.send(Message::request(ID_GUN_MOTION, {1}));
  // Numbering goes on across a stop and a start: the first new report carries the count sent so
  // far, not 0.
  EXPECT_EQ(host.read_frame(), frame_of(ID_GUN_MOTION, test::bytes_of("report " + std::to_string(sent))));
}

TEST(SimulatedVek, TakesAFirmwareImageAndChecksItsDigest) {
  // Not a multiple of the 1024-byte block, so the image goes out as 1024, 1024 and 452 bytes.
  Bytes image(2500);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31);
  Sha1 sha;
  sha.update(image);
  const Sha1Digest good = sha.digest();
  Sha1Digest bad = good;
  // One flipped bit in the last of the 20 bytes, so a comparison that stops early would miss it.
  bad[19] ^= 1;

  for (const auto& [digest, matches] : {std::pair{good, true}, std::pair{bad, false}}) {
    // A fresh device for each digest keeps the begin and end counts below at 1.
    sim::SimulatedVek device;
    HostEnd host(device.port_path());
    ASSERT_TRUE(host.open());
    // The image length in little-endian order: 2500 is 0x09C4.
    host.send(Message::request(ID_FIRMWARE_BEGIN, {0xC4, 0x09, 0, 0}));
    ASSERT_TRUE(host.read_frame());
    for (std::size_t at = 0; at < image.size(); at += 1024) {
      const std::size_t size = std::min<std::size_t>(1024, image.size() - at);
      host.send(Message::request(ID_FIRMWARE_DATA, Bytes(image.begin() + at, image.begin() + at + size)));
      EXPECT_EQ(host.read_frame(), frame_of(ID_FIRMWARE_DATA, {0}));
    }
    host.send(Message::request(ID_FIRMWARE_END, Bytes(digest.begin(), digest.end())));
    // The end is acknowledged with 0 for the wrong digest too; the mismatch shows only in
    // `digest_matches`.
    EXPECT_EQ(host.read_frame(), frame_of(ID_FIRMWARE_END, {0}));
    const sim::SimFirmware firmware = device.firmware();
    EXPECT_EQ(firmware.announced_length, 2500u);
    EXPECT_EQ(firmware.image, image);
    EXPECT_EQ(firmware.received_digest, digest);
    EXPECT_EQ(firmware.digest_matches, matches);
    EXPECT_EQ(firmware.begin_count, 1);
    EXPECT_EQ(firmware.end_count, 1);
  }
}

TEST(SimulatedVek, RecordsShortFormFramesAsTheyCame) {
  sim::SimulatedVek device;
  HostEnd host(device.port_path());
  ASSERT_TRUE(host.open());
  host.send(Message::request(0x90, {0xAA}));
  host.send(Message::request(ID_GET_VERSION));
  ASSERT_TRUE(device.wait_for_frames(2, 3s));
  // Both frames are three bytes long, but in the first the identifier 0x90 stands right after a
  // single length byte, while the second has a two-byte length before its identifier.
  EXPECT_EQ(device.received_frames(), (std::vector<Bytes>{{0x03, 0x90, 0xAA}, {0x03, 0x00, 0x01}}));
}

TEST(SimulatedVek, SendsRawBytesAndFramesOnRequest) {
  // `silent` holds back answers to requests only; what the test sends explicitly still goes out.
  sim::SimulatedVek device({.silent = true});
  HostEnd host(device.port_path());
  ASSERT_TRUE(host.open());
  device.send_raw(Bytes{0x05, 0x00});
  device.send_frame(0x41, test::bytes_of("ok"));
  // Two raw bytes and a five-byte frame. `read_frame` would take the raw 05 00 for a length and
  // swallow the start of the real frame.
  Bytes got(7);
  EXPECT_TRUE(read_exact(host.port(), got));
  EXPECT_EQ(got, (Bytes{0x05, 0x00, 0x05, 0x00, 0x41, 'o', 'k'}));
}

TEST(SimulatedVek, HostCanCloseAndOpenTheLineAgain) {
  sim::SimulatedVek device;
  for (int round = 0; round < 3; ++round) {
    // Destroyed at the end of each round, which closes the port while the device lives on.
    HostEnd host(device.port_path());
    ASSERT_TRUE(host.open()) << round;
    host.send(Message::request(ID_GET_VERSION));
    EXPECT_TRUE(host.read_frame()) << round;
  }
}

TEST(SimulatedVek, UnplugEndsTheLineForTheHost) {
  sim::SimulatedVek device({.motion_interval = 5ms});
  HostEnd host(device.port_path());
  ASSERT_TRUE(host.open());
  host.send(Message::request(ID_GUN_MOTION, {1}));
  // A first report proves that the stream is running before the line is cut.
  ASSERT_TRUE(host.read_frame());
  device.unplug();
  EXPECT_FALSE(device.motion_running());
  device.send_frame(0x01, test::bytes_of("late"));  // goes nowhere
  Bytes buffer(2);
  auto result = host.port().read(buffer);
  ASSERT_FALSE(result);
  // A time-out would mean a line that is merely quiet; an unplugged one must fail differently.
  EXPECT_NE(result.error(), LinkError::timed_out);
}

TEST(SimulatedVek, WireTimeStretchesTransfersToTheLineRate) {
  // 1027-byte frames both ways take about 89 ms each on the real line.
  auto round_trip = [](bool wire_time) {
    sim::SimulatedVek device({.wire_time = wire_time});
    HostEnd host(device.port_path());
    // The ASSERT macros return without a value, which a lambda returning a duration cannot do.
    EXPECT_TRUE(host.open());
    const auto start = Clock::now();
    host.send(Message::request(ID_FIRMWARE_DATA, Bytes(1024, 0x11)));
    // The answer is awaited before the device sends its own frame, so the transfers follow one
    // another and their times add up.
    EXPECT_TRUE(host.read_frame());
    device.send_frame(0x01, Bytes(1024, 0x22));
    EXPECT_TRUE(host.read_frame());
    return Clock::now() - start;
  };
  // Ten bits on the line for each byte at 115200 baud is about 86.8 µs, so these 2060 bytes take
  // about 179 ms.
  const auto line_time = std::chrono::nanoseconds(1'000'000'000LL * 10 / 115200) * (1027 + 6 + 1027);
  const auto paced = round_trip(true);
  const auto unpaced = round_trip(false);
  EXPECT_GE(paced, line_time);
  // The same exchange without pacing must take less than half as long, so the time above comes
  // from `wire_time` and not from a slow host.
  EXPECT_LT(unpaced * 2, paced);
}

}  // namespace
}  // namespace vek::sim
