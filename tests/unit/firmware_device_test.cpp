// The firmware messages of a Device, against hand-made channels: the test stands where
// the worker would, so it sees every request and decides every reply.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <variant>

#include "device/device.hpp"
#include "support/bytes.hpp"
#include "support/hand_made_device_link.hpp"
#include "support/output_capture.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;


// Known SHA-1 values (FIPS 180-4 examples and the empty input).
const std::string kEmptyDigest = "[da, 39, a3, ee, 5e, 6b, 4b, 0d, 32, 55, bf, ef, 95, 60, 18, 90, af, d8, 07, 09]";
const std::string kAbcDigest = "[a9, 99, 3e, 36, 47, 06, 81, 6a, ba, 3e, 25, 71, 78, 50, c2, 6c, 9c, d0, d8, 9d]";
const std::vector<std::uint8_t> kAbcDigestBytes{0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                                0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};

using HandMadeLink = test::HandMadeDeviceLink;

TEST(DeviceFirmware, BeginAnnouncesTheLengthLittleEndian) {
  const struct {
    std::uint32_t length;
    std::vector<std::uint8_t> payload;
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {1025, {0x01, 0x04, 0, 0}},
      {300000, {0xe0, 0x93, 0x04, 0x00}},
      {0xfffffffe, {0xfe, 0xff, 0xff, 0xff}},
  };
  for (const auto& c : cases) {
    HandMadeLink link;
    link.answer_each_request();
    link.device->firmware_begin(c.length);
    const auto sent = link.take_requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, ID_FIRMWARE_BEGIN);
    EXPECT_EQ(sent[0].length, 7u);
    EXPECT_EQ(sent[0].payload, c.payload) << c.length;
    EXPECT_TRUE(test::no_reply_queued(*link.device));
  }
}

TEST(DeviceFirmware, ChunksAndTheEndCarryTheImageAndItsDigest) {
  HandMadeLink link;
  test::OutputCapture output(DiagnosticStream::output);
  link.answer_each_request();
  link.device->firmware_begin(3);
  link.device->firmware_write(test::bytes_of("a"));
  link.device->firmware_write(test::bytes_of("bc"));
  link.device->firmware_end();
  EXPECT_TRUE(test::no_reply_queued(*link.device));  // one reply awaited per message

  const auto sent = link.take_requests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].id, ID_FIRMWARE_DATA);
  EXPECT_EQ(sent[1].length, 4u);
  EXPECT_EQ(sent[1].payload, test::bytes_of("a"));
  EXPECT_EQ(sent[2].id, ID_FIRMWARE_DATA);
  EXPECT_EQ(sent[2].length, 5u);
  EXPECT_EQ(sent[2].payload, test::bytes_of("bc"));
  EXPECT_EQ(sent[3].id, ID_FIRMWARE_END);
  EXPECT_EQ(sent[3].length, 23u);
  EXPECT_EQ(sent[3].payload, kAbcDigestBytes);
  EXPECT_EQ(output.lines(), std::vector<std::string>{"end_firmware checksum=" + kAbcDigest});
}

TEST(DeviceFirmware, BeginStartsAFreshDigestAndEndLeavesItRunning) {
  HandMadeLink link;
  link.replies.reset();  // no worker: every wait ends at once without a reply
  test::OutputCapture output(DiagnosticStream::output);

  link.device->firmware_end();  // fresh from connecting: the digest of nothing
  link.device->firmware_begin(3);
  link.device->firmware_write(test::bytes_of("left over"));
  link.device->firmware_begin(3);
  link.device->firmware_end();
  link.device->firmware_write(test::bytes_of("abc"));  // fed although the device never answered
  link.device->firmware_end();
  link.device->firmware_end();

  const std::string empty = "end_firmware checksum=" + kEmptyDigest;
  const std::string abc = "end_firmware checksum=" + kAbcDigest;
  EXPECT_EQ(output.lines(), (std::vector<std::string>{empty, empty, abc, abc}));
  const auto sent = link.take_requests();
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[6].payload, kAbcDigestBytes);
  EXPECT_EQ(sent[7].payload, kAbcDigestBytes);
}

TEST(DeviceFirmware, AWorkerThatIsGoneLosesTheMessagesSilently) {
  HandMadeLink link;
  link.requests.reset();
  link.replies.reset();
  test::OutputCapture output(DiagnosticStream::output);
  const auto start = std::chrono::steady_clock::now();
  link.device->firmware_begin(3);
  link.device->firmware_write(test::bytes_of("abc"));
  link.device->firmware_end();
  // Disconnection ends each wait at once rather than after its ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(output.lines(), std::vector<std::string>{"end_firmware checksum=" + kAbcDigest});
}

// A reply that came too late for an earlier message (or one the device sent unasked) is
// already waiting when the next firmware message goes out. Taken as that message's
// answer, it would let the page send the next chunk while this one is still unanswered:
// two chunks in flight. Each message must wait for an answer of its own.
TEST(DeviceFirmware, AReplyLeftOverFromEarlierDoesNotAnswerTheNextMessage) {
  const struct {
    const char* what;
    std::function<void(Device&)> send;
  } cases[] = {
      {"begin", [](Device& device) { device.firmware_begin(3); }},
      {"chunk", [](Device& device) { device.firmware_write(test::bytes_of("abc")); }},
      {"end", [](Device& device) { device.firmware_end(); }},
  };
  test::DiscardedOutput quiet(DiagnosticStream::output);
  for (const auto& c : cases) {
    HandMadeLink link;
    link.acknowledge(1);  // the late reply, queued before the message is sent
    auto sending = std::async(std::launch::async, [&] { c.send(*link.device); });
    EXPECT_EQ(sending.wait_for(300ms), std::future_status::timeout) << c.what << " took the stale reply";
    EXPECT_EQ(link.take_requests().size(), 1u) << c.what;
    link.acknowledge(1);  // its own answer
    EXPECT_EQ(sending.wait_for(5s), std::future_status::ready) << c.what;
    EXPECT_TRUE(test::no_reply_queued(*link.device)) << c.what;
  }
}

}  // namespace
}  // namespace vek
