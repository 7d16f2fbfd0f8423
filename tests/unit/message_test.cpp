/*
 * Checks the conversion between a Message and its wire bytes in both directions, without a port:
 * encoding against frames written out by hand, decoding from a body whose length bytes are already
 * stripped and passed as a number.
 */
#include "link/message.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/bytes.hpp"

namespace vek {
namespace {

using test::Bytes;

struct EncodeCase {
  const char* name;
  Message message;
  Bytes frame;
};

// Sets the length apart from the payload, so the two can disagree and a case shows which one the
// encoder writes.
Message with_length(std::uint32_t id, Bytes payload, std::uint64_t length) {
  Message message;
  message.id = id;
  message.payload = std::move(payload);
  message.length = length;
  return message;
}

TEST(EncodeFrame, WritesDpsOrV4FormByLowIdentifierByte) {
  Bytes chunk(1024, 0x5A);
  // The length counts the three header bytes too: 3 + 1024 = 1027 = 0x0403, sent as 03 then 04.
  Bytes chunk_frame(3 + chunk.size(), 0x5A);
  chunk_frame[0] = 0x03;
  chunk_frame[1] = 0x04;
  chunk_frame[2] = 0x45;
  // The V4 header is one byte shorter, and its length byte is one less than the message's length:
  // 0x1FF - 1 = 0x1FE, of which 0xFE is kept.
  const std::vector<EncodeCase> cases{
      {"version request", Message::request(ID_GET_VERSION), {0x03, 0x00, 0x01}},
      {"motion start", Message::request(ID_GUN_MOTION, {1}), {0x04, 0x00, 0x41, 0x01}},
      {"motion stop", Message::request(ID_GUN_MOTION, {0}), {0x04, 0x00, 0x41, 0x00}},
      {"full firmware chunk, little-endian length", Message::request(ID_FIRMWARE_DATA, chunk), chunk_frame},
      {"settings write", Message::request(ID_SET_SETTINGS, {1, 0, 0, 3}), {0x07, 0x00, 0x49, 0x01, 0x00, 0x00, 0x03}},
      {"0x7f stays DPS", Message::request(0x7F, {0xAA}), {0x04, 0x00, 0x7F, 0xAA}},
      {"0x80 goes V4", Message::request(0x80, {0xAA}), {0x03, 0x80, 0xAA}},
      {"0x90 goes V4", Message::request(0x90, {0xAA}), {0x03, 0x90, 0xAA}},
      {"above 0xff: low byte decides (DPS)", Message::request(0x141, {}), {0x03, 0x00, 0x41}},
      {"above 0xff: low byte decides (V4)", Message::request(0x1C0, {}), {0x02, 0xC0}},
      {"length as carried, not recomputed", with_length(ID_GET_SETTINGS, {}, 0x0105), {0x05, 0x01, 0x48}},
      {"V4 length as carried, kept to 8 bits", with_length(0x90, {}, 0x1FF), {0xFE, 0x90}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_frame(c.message), c.frame) << c.name;
  }
}

TEST(DecodeFrame, SplitsIdentifierFromPayloadAndKeepsWireLength) {
  // Five body bytes plus the two length bytes make the 7 passed below.
  const Bytes body{0x48, 0x01, 0x00, 0x05, 0x02};
  const Message settings = decode_frame(7, body);
  EXPECT_EQ(settings.id, 0x48u);
  EXPECT_EQ(settings.payload, (Bytes{0x01, 0x00, 0x05, 0x02}));
  EXPECT_EQ(settings.length, 7u);

  // The shortest body is an identifier alone, which must give an empty payload.
  const Bytes only_id{0x41};
  const Message empty = decode_frame(3, only_id);
  EXPECT_EQ(empty.id, 0x41u);
  EXPECT_TRUE(empty.payload.empty());
  EXPECT_EQ(empty.length, 3u);
}

}  // namespace
}  // namespace vek
