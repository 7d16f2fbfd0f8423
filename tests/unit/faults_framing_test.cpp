// A device that breaks the framing: lengths too small to hold an identifier, frames cut
// short, garbage between frames. The real worker on a pseudo-terminal with the simulated
// VEK on the other side; whatever the line does, no frame the device sent whole may be
// lost or altered, nothing may be handed on that breaks the message invariant, and the
// link must go on answering requests.
#include <gtest/gtest.h>

#include <functional>

#include <random>
#include <thread>

#include "device/device.hpp"
#include "sim/device_frame.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/device_stop.hpp"
#include "support/output_capture.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using Clock = std::chrono::steady_clock;

// Long enough for the worker to give up on whatever part of a frame is pending, so that
// the stream starts afresh with the next byte.
constexpr auto kQuietLine = kByteGapLimit + 200ms;


Bytes frame(std::uint8_t id, const Bytes& payload) { return sim::device_frame(id, payload); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Where the worker hands messages on: the Device's replies, or its motion channel.
using Source = std::function<std::optional<Message>(std::chrono::milliseconds within)>;

std::optional<Message> next(const Source& source, std::chrono::milliseconds within = 3s) { return source(within); }

// Everything handed on within the time, oldest first.
std::vector<Message> drain(const Source& source, std::chrono::milliseconds quiet = 400ms) {
  std::vector<Message> messages;
  while (auto message = next(source, quiet)) messages.push_back(std::move(*message));
  return messages;
}

void expect_whole(const std::optional<Message>& message, std::uint8_t id, const Bytes& payload) {
  ASSERT_TRUE(message) << "the frame with identifier " << int(id) << " was lost";
  EXPECT_EQ(message->id, id);
  EXPECT_EQ(message->payload, payload);
  EXPECT_EQ(message->length, payload.size() + 3);
}

class FramingFaults : public testing::Test {
 protected:
  FramingFaults() {
    if (!Device::connect(slot, sim.port_path()) || !slot) {
      ADD_FAILURE() << "the simulated device's port did not open";
      return;
    }
    motion = slot->take_motion_receiver();
  }
  ~FramingFaults() override {
    if (slot) {
      EXPECT_TRUE(test::stop_device_worker(*slot));
    }
  }

  Source replies() {
    return [this](std::chrono::milliseconds within) { return slot->wait_reply(within); };
  }
  Source reports() {
    return [this](std::chrono::milliseconds within) -> std::optional<Message> {
      auto result = motion->recv_until(Clock::now() + within);
      if (auto* message = std::get_if<Message>(&result)) return std::move(*message);
      return std::nullopt;
    };
  }

  // The link still does its work: a version request is answered, exactly.
  void expect_link_answers() {
    const auto reply = slot->request(Message::request(ID_GET_VERSION), 2s);
    ASSERT_TRUE(reply) << "the worker no longer answers";
    EXPECT_EQ(reply->payload, test::bytes_of("VEK 2.1.0"));
  }

  sim::SimulatedVek sim;
  DeviceSlot slot;
  std::optional<Receiver<Message>> motion;
};

TEST_F(FramingFaults, LengthsTooSmallForAnIdentifierAreSkippedAndTheFramesBehindThemArriveWhole) {
  ASSERT_TRUE(slot);
  const Bytes report = test::bytes_of("x=12 y=-3 z=981");
  const Bytes settings{0, 0, 1, 2};
  struct Case {
    const char* what;
    Bytes stream;
  };
  const Case cases[] = {
      {"length 0", {0x00, 0x00}},
      {"length 1", {0x01, 0x00}},
      {"length 2", {0x02, 0x00}},
      {"lengths 0, 1 and 2 in a row", {0x00, 0x00, 0x01, 0x00, 0x02, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::OutputCapture output(DiagnosticStream::output);
    // In one write: the worker must not wait for more of the empty frame, nor take the
    // next frame's bytes as its body.
    sim.send_raw(c.stream + frame(ID_GUN_MOTION, report) + frame(ID_GET_SETTINGS, settings));
    expect_whole(next(reports()), ID_GUN_MOTION, report);
    expect_whole(next(replies()), ID_GET_SETTINGS, settings);
    EXPECT_TRUE(drain(replies(), 200ms).empty()) << "something was made of the short length";
    EXPECT_TRUE(drain(reports(), 10ms).empty()) << "something was made of the short length";
    EXPECT_EQ(output.text().find("Error reading"), std::string::npos) << output.text();
  }
  expect_link_answers();
}

TEST_F(FramingFaults, AFrameCutShortIsDroppedAloneAndTheLineRecoversAfterAPause) {
  ASSERT_TRUE(slot);
  struct Case {
    const char* what;
    Bytes cut;
    std::string error_line;  // empty: a header time-out, which is silent
  };
  const Case cases[] = {
      {"report without its end", {0x0A, 0x00, 0x41, 'x', '='}, "Error reading payload: Operation timed out, expected 0007 bytes"},
      {"settings block without its end", {0x07, 0x00, 0x48, 0x00, 0x00}, "Error reading payload: Operation timed out, expected 0004 bytes"},
      {"header alone", {0x05, 0x00}, "Error reading payload: Operation timed out, expected 0002 bytes"},
      {"half a header", {0x05}, ""},
  };
  const Bytes settings{0, 0, 1, 0};
  const Bytes report = test::bytes_of("x=1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::OutputCapture output(DiagnosticStream::output);
    sim.send_raw(c.cut);
    if (c.error_line.empty()) {
      std::this_thread::sleep_for(kQuietLine);
    } else {
      ASSERT_TRUE(output.wait_for_count(c.error_line, 1, 5s)) << output.text();
      ASSERT_TRUE(output.wait_for_count("data=[]", 1, 5s));
    }
    EXPECT_FALSE(next(replies(), 10ms)) << "a cut frame was handed on";
    EXPECT_FALSE(next(reports(), 10ms)) << "a cut frame was handed on";

    sim.send_raw(frame(ID_GET_SETTINGS, settings) + frame(ID_GUN_MOTION, report));
    expect_whole(next(replies()), ID_GET_SETTINGS, settings);
    expect_whole(next(reports()), ID_GUN_MOTION, report);
  }
  expect_link_answers();
}

// Text that fits no frame, exactly as much as the worker drops in one pass (64 bytes)
// and one more, which waits as half a header: the line then goes quiet. The search ends
// there and says so at once, rather than when the device next sends something.
TEST_F(FramingFaults, AHuntThatEndsOnAQuietLineSaysWhatItDroppedWithoutWaitingForTheNextByte) {
  ASSERT_TRUE(slot);
  test::OutputCapture output(DiagnosticStream::output);
  sim.send_raw(Bytes(65, 'x'));
  EXPECT_TRUE(output.wait_for_count("Dropped 65 bytes to find the start of a frame", 1, 3s)) << output.text();
  const Bytes settings{0, 0, 1, 0};
  sim.send_raw(frame(ID_GET_SETTINGS, settings));
  expect_whole(next(replies()), ID_GET_SETTINGS, settings);
  EXPECT_EQ(output.count("Dropped 65 bytes to find the start of a frame"), 1u) << output.text();
}

// Random bytes between two whole frames, then a quiet line. Whatever the garbage makes
// (it may well hold frames of its own: the format has no checksum to tell), the frame
// before it and the frame after the pause arrive whole, and every message handed on has a
// payload that matches its length.
TEST_F(FramingFaults, GarbageBetweenFramesLosesNeitherNeighbourAndBreaksNoMessage) {
  ASSERT_TRUE(slot);
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Bytes garbage(std::uniform_int_distribution<std::size_t>(1, 96)(random));
    for (auto& byte : garbage) byte = static_cast<std::uint8_t>(random());
    const Bytes before = test::bytes_of("before " + std::to_string(seed));
    const Bytes after = test::bytes_of("after " + std::to_string(seed));

    sim.send_raw(frame(ID_GET_SETTINGS, before) + garbage);
    std::this_thread::sleep_for(kQuietLine);
    sim.send_raw(frame(ID_FIRMWARE_END, after));

    const std::vector<Message> handed_on = drain(replies());
    const std::vector<Message> garbage_reports = drain(reports(), 10ms);
    ASSERT_GE(handed_on.size(), 2u);
    expect_whole(handed_on.front(), ID_GET_SETTINGS, before);
    expect_whole(handed_on.back(), ID_FIRMWARE_END, after);
    for (const Message& message : handed_on) EXPECT_EQ(message.payload.size() + 3, message.length);
    for (const Message& message : garbage_reports) EXPECT_EQ(message.payload.size() + 3, message.length);
  }
  expect_link_answers();
}

}  // namespace
}  // namespace vek
