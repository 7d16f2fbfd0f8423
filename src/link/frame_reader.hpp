#pragma once
// Reads the device's frames off the port, one at a time, and finds frame boundaries again
// when the bytes do not start at one: a port opened while the VEK streams motion
// reports starts in the middle of a report.
//
// A frame has no start marker and no checksum; only its two length bytes delimit it. So
// a length is trusted only where a frame of this protocol can have it: from 3 (an
// identifier, no payload) up to kLargestFrame, the 1,027-byte firmware chunk, the largest
// frame either side sends. A length that does not fit drops one byte, and the next two
// bytes are tried. While bytes keep coming that fit no frame, the reader is searching,
// and a length must also fit a frame the device itself sends, which are far smaller
// (kLargestDeviceFrame): its reports are text, and two text bytes, or a text byte and the
// next frame's first length byte, never read as such a length, while the true start of
// the next frame does. A line that goes quiet ends the search: the next byte is most
// likely a frame's first. The bytes dropped on the way are said once, with the frame that
// ends the search or when the line goes quiet, not a line per byte.
//
// A frame's own bytes may trickle in: a slow device sends a byte every 50 ms, and now and
// then one later than the port's read time-out. A frame that has begun waits for each next
// byte up to kByteGapLimit, and only a longer silence inside it loses it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "link/message.hpp"
#include "link/serial_port.hpp"

namespace vek {

// The largest frame of the protocol: the host's 1,024-byte firmware chunk, plus 3.
inline constexpr std::uint16_t kLargestFrame = 1027;
// The largest frame the device sends while the reader is searching: its settings block,
// answers and motion reports are all short.
inline constexpr std::uint16_t kLargestDeviceFrame = 255;
// How long a frame that has begun waits for its next byte, counted in the port's read
// time-outs; at 115200 bit/s the largest frame takes about 90 ms in all.
inline constexpr std::chrono::milliseconds kByteGapLimit{500};
inline constexpr int kQuietReadsLosingAFrame = static_cast<int>(kByteGapLimit / kPortReadTimeout);
// Bytes dropped in one call at most, so that the worker still writes its requests (the
// motion-test stop among them) while a stream goes by that holds no frame.
inline constexpr std::size_t kMostDroppedPerRead = 64;

class FrameReader {
 public:
  explicit FrameReader(SerialPort& port) : port_(port) {}

  // At most one frame: the frame, none (nothing arrived in time, the frame was lost, or
  // the search for a boundary goes on in the next call), or the port's error (other than
  // the time-out), which the caller judges. Writes the frame's log lines as it goes,
  // the error's line included.
  Result<std::optional<Message>> read_frame();

  // Every byte read off the line so far, whether it made a frame or not.
  std::uint64_t bytes_read() const { return bytes_read_; }

  // For a caller that waits for input itself: the line has been quiet for a whole read
  // time-out. A search for a frame's start ends there (its bytes are said at once rather
  // than with the next byte); a header begun waits for its other byte until the line has
  // been quiet for kByteGapLimit.
  void line_went_quiet();

 private:
  // Whatever part of a header had arrived is dropped (and counted).
  void drop_partial_header();
  bool fits(std::uint16_t length) const;
  void drop_first_header_byte();
  // Says how many bytes were dropped, once, when a search ends.
  void end_search();
  // Reads as SerialPort::read does, counting what came, and the read time-outs since.
  Result<std::size_t> read_some(std::span<std::uint8_t> buffer);
  // Repeats reads until the buffer is full; fails with LinkError::timed_out once no byte
  // has come for kByteGapLimit, or with the first other error.
  Result<void> read_body(std::span<std::uint8_t> body);

  SerialPort& port_;
  std::vector<std::uint8_t> header_;  // header bytes already read (0 to 2)
  bool searching_ = false;            // bytes keep coming that fit no frame
  std::size_t dropped_ = 0;           // in the current search
  std::uint64_t bytes_read_ = 0;
  int quiet_reads_ = 0;  // read time-outs since the last byte
};

// The line for a header that could not be read: its read, or the wait for it, failed.
void log_header_error(const Error& error);

}  // namespace vek
