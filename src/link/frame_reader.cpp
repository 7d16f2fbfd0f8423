/*
 * Bytes given to received() collect in held_, and search() cuts whole frames off its front,
 * decodes them and queues them for take(). The front of held_ is the place being tried as a
 * frame's start, so a wrong guess moves on by one byte. Time comes only from the caller:
 * received() stamps last_byte_at_, and quiet_until() and deadline() measure from it. Nothing here
 * locks, so calls must not overlap.
 */
#include "link/frame_reader.hpp"

#include <string>

#include "base/diagnostics.hpp"
#include "base/hex_format.hpp"
#include "link/link_error.hpp"

namespace vek {

namespace {

bool fits(std::uint16_t length) { return length >= 3 && length <= kLargestDeviceFrame; }

}  // namespace

std::uint16_t FrameReader::length_at_front() const {
  // Low byte first: 05 00 reads as 5. Two bytes must be held, which search() checks before it
  // calls.
  return static_cast<std::uint16_t>(held_[0] | (held_[1] << 8));
}

void FrameReader::drop_first_byte() {
  held_.pop_front();
  length_said_ = false;
  ++dropped_;
}

void FrameReader::say_dropped() {
  if (dropped_ == 0) return;
  log_line(LineSource::wire, "Dropped " + std::to_string(dropped_) + (dropped_ == 1 ? " byte" : " bytes") +
                                 " to find the start of a frame");
  dropped_ = 0;
}

void FrameReader::received(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  // An empty piece must not move last_byte_at_, or it would put off giving up a stalled frame.
  if (bytes.empty()) return;
  bytes_received_ += bytes.size();
  last_byte_at_ = now;
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  search(false);
}

void FrameReader::quiet_until(Clock::time_point now) {
  const auto quiet = now - last_byte_at_;
  if (!held_.empty() && quiet >= kByteGapLimit) {
    search(true);
    // Half a header that waited as long as a frame's byte may: no frame starts there.
    if (!held_.empty()) drop_first_byte();
  }
  if (held_.empty() && quiet >= kSearchSaidAfter) say_dropped();
}

std::optional<FrameReader::Clock::time_point> FrameReader::deadline() const {
  if (!held_.empty()) return last_byte_at_ + kByteGapLimit;
  if (dropped_ > 0) return last_byte_at_ + kSearchSaidAfter;
  return std::nullopt;
}

void FrameReader::search(bool line_quiet) {
  while (held_.size() >= 2) {
    const std::uint16_t length = length_at_front();
    if (!fits(length)) {
      drop_first_byte();
      continue;
    }
    // A frame that comes in pieces is looked at again with each piece; the flag keeps its length
    // to one log line.
    if (!length_said_) {
      say_dropped();
      log_line(LineSource::wire, "length=" + hex2(length));
      length_said_ = true;
    }
    if (held_.size() < length) {
      if (!line_quiet) return;
      // The line went quiet inside the frame: its bytes after the first may hold the
      // start of the next one.
      log_line(LineSource::wire, "Error reading payload: " + Error(LinkError::timed_out).message() + ", expected " +
                                     hex4(length - 3u) + " bytes");
      log_line(LineSource::wire, "data=" + byte_list({}));
      drop_first_byte();
      continue;
    }
    // The length counts its own two bytes: 5 takes five held bytes, of which the last three are
    // the body.
    const std::vector<std::uint8_t> body(held_.begin() + 2, held_.begin() + length);
    held_.erase(held_.begin(), held_.begin() + length);
    length_said_ = false;
    log_line(LineSource::wire, "data=" + byte_list(body));
    Message message = decode_frame(length, body);
    log_line(LineSource::wire, "message=" + hex2(message.id) + " payload=" + byte_list(message.payload));
    frames_.push_back(std::move(message));
  }
}

std::optional<Message> FrameReader::take() {
  if (frames_.empty()) return std::nullopt;
  Message message = std::move(frames_.front());
  frames_.pop_front();
  return message;
}

}  // namespace vek
