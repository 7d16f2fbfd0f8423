#include "link/frame_reader.hpp"

#include <string>

#include "base/diagnostics.hpp"
#include "base/hex_format.hpp"
#include "link/link_error.hpp"

namespace vek {

Result<std::size_t> FrameReader::read_some(std::span<std::uint8_t> buffer) {
  auto result = port_.read(buffer);
  if (result && *result > 0) {
    bytes_read_ += *result;
    quiet_reads_ = 0;
  }
  return result;
}

Result<void> FrameReader::read_body(std::span<std::uint8_t> body) {
  std::size_t filled = 0;
  while (filled < body.size()) {
    auto result = read_some(body.subspan(filled));
    if (result) {
      filled += *result;
    } else if (result.error() != LinkError::timed_out || ++quiet_reads_ >= kQuietReadsLosingAFrame) {
      return failure(result.error());
    }
  }
  return {};
}

bool FrameReader::fits(std::uint16_t length) const {
  return length >= 3 && length <= (searching_ ? kLargestDeviceFrame : kLargestFrame);
}

void FrameReader::drop_first_header_byte() {
  header_.erase(header_.begin());
  ++dropped_;
}

void FrameReader::end_search() {
  if (dropped_ == 0) return;
  log_line(LineSource::wire, "Dropped " + std::to_string(dropped_) + (dropped_ == 1 ? " byte" : " bytes") +
           " to find the start of a frame");
  dropped_ = 0;
}

void FrameReader::drop_partial_header() {
  dropped_ += header_.size();
  header_.clear();
  end_search();
}

void FrameReader::line_went_quiet() {
  // The rest of a header begun at a frame's start may still come, a slow device's byte at a
  // time; the last bytes of a search go with it.
  if (!searching_ && !header_.empty() && ++quiet_reads_ < kQuietReadsLosingAFrame) return;
  searching_ = false;
  drop_partial_header();
}

void log_header_error(const Error& error) { log_line(LineSource::wire, "Error reading header: " + error.message()); }

Result<std::optional<Message>> FrameReader::read_frame() {
  std::uint16_t length = 0;
  for (std::size_t slid = 0;; ++slid) {
    // The header is kept as it comes in, so that what a quiet line or an error cuts off
    // is known and counted.
    while (header_.size() < 2) {
      std::uint8_t bytes[2];
      auto read = read_some(std::span(bytes, 2 - header_.size()));
      if (!read && read.error() == LinkError::timed_out) {
        line_went_quiet();
        return std::optional<Message>();
      }
      if (!read) {
        drop_partial_header();
        log_header_error(read.error());
        return failure(read.error());
      }
      header_.insert(header_.end(), bytes, bytes + *read);
    }
    length = static_cast<std::uint16_t>(header_[0] | (header_[1] << 8));
    if (fits(length)) break;
    // Not a frame's start: slide on by one byte.
    searching_ = true;
    drop_first_header_byte();
    if (slid + 1 >= kMostDroppedPerRead) return std::optional<Message>();
  }
  header_.clear();
  end_search();
  log_line(LineSource::wire, "length=" + hex2(length));

  std::vector<std::uint8_t> body(length - 2u);
  if (auto read = read_body(body); !read) {
    log_line(LineSource::wire, "Error reading payload: " + read.error().message() + ", expected " + hex4(length - 3u) + " bytes");
    log_line(LineSource::wire, "data=" + byte_list({}));
    if (read.error() == LinkError::timed_out) {
      searching_ = false;  // the line went quiet: the next byte most likely starts a frame
      return std::optional<Message>();
    }
    return failure(read.error());
  }
  log_line(LineSource::wire, "data=" + byte_list(body));
  searching_ = false;
  Message message = decode_frame(length, body);
  log_line(LineSource::wire, "message=" + hex2(message.id) + " payload=" + byte_list(message.payload));
  return std::optional<Message>(std::move(message));
}

}  // namespace vek
