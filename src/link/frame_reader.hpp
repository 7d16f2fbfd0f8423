#pragma once
// Puts the device's frames together from the bytes its line delivers, in whatever pieces
// they come, and finds the frames' boundaries again where the bytes do not start at one (a
// port opened while the VEK streams its reports starts in the middle of one; a noisy cable
// adds and loses bytes). It owns no port and no clock: its host hands it each piece of the
// line with the time it came, and tells it when the line has been quiet until a time; it
// hands back whole frames, and says when it next has something to do on its own
// (deadline). So each host drives it from its own loop: the desktop's worker thread between
// its waits on the port, the browser's Web Serial reads and timers.
//
// A frame has no start marker and no checksum; only its two length bytes delimit it. The
// rule, in full:
// 1. A frame begins where two bytes read as a length that a frame of the device can have:
//    3 (an identifier, no payload) to kLargestDeviceFrame. Its answers, its settings block
//    and its text reports are all far shorter, and its length's second byte is always 0:
//    two text bytes never read so, nor a stray byte followed by a frame's first.
// 2. Bytes that begin no such length are dropped, one at a time, until two do; the bytes
//    dropped in a row are said in one line, with the frame that ends the search or once the
//    line has been quiet for kSearchSaidAfter.
// 3. A frame is handed on as soon as its length's bytes are in, however many pieces they
//    came in and however long between them, as long as no gap between two of its bytes
//    reaches kByteGapLimit (a slow device sends a byte every 50 ms, now and then one later
//    than the port's read time-out).
// 4. A frame that does not complete, because the line was quiet inside it for
//    kByteGapLimit, is not dropped whole: only its first byte is, and the bytes after it are
//    searched again by rules 1 to 3 at once (every one of them is as old as the gap, so a
//    frame found among them that is not whole is given up the same way). So a frame that
//    follows noise is still read: a stray byte costs nothing (rule 1), and noise that
//    happens to read as a length that fits costs at most the gap.
// Nothing here waits, and no input can make it hold more than one frame's bytes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "link/message.hpp"

namespace vek {

// The largest frame of the protocol: the host's 1,024-byte firmware chunk, plus 3.
inline constexpr std::uint16_t kLargestFrame = 1027;
// The largest frame the device sends: its own frames carry a one-byte size where it
// writes them (the V4 form) and are all short.
inline constexpr std::uint16_t kLargestDeviceFrame = 255;
// How long a frame that has begun waits for its next byte; at 115200 bit/s the largest
// frame takes about 22 ms in all.
inline constexpr std::chrono::milliseconds kByteGapLimit{500};
// How long the line is quiet after bytes that began no frame before they are said.
inline constexpr std::chrono::milliseconds kSearchSaidAfter{100};

class FrameReader {
 public:
  using Clock = std::chrono::steady_clock;

  // Bytes as they came off the line, at `now`: every frame they complete is kept for
  // take(), with its log lines written ("length=", "data=", "message=").
  void received(std::span<const std::uint8_t> bytes, Clock::time_point now);
  // The line has said nothing since the last bytes until `now`: a frame whose gap has
  // reached kByteGapLimit is given up (rule 4), a search that has gone quiet is said.
  void quiet_until(Clock::time_point now);
  // When quiet_until next has something to do; none while nothing waits.
  std::optional<Clock::time_point> deadline() const;

  // The oldest whole frame not yet taken.
  std::optional<Message> take();

  // Every byte received so far, whether it made a frame or not.
  std::uint64_t bytes_received() const { return bytes_received_; }

 private:
  // Rules 1 to 3 over what is held; with `line_quiet`, rule 4 for whatever does not complete.
  void search(bool line_quiet);
  void drop_first_byte();
  // Says the bytes dropped since the last frame, once.
  void say_dropped();
  std::uint16_t length_at_front() const;

  std::deque<std::uint8_t> held_;  // from the start of a frame, or of the search for one
  bool length_said_ = false;       // "length=" of the frame at the front of held_
  std::deque<Message> frames_;
  std::size_t dropped_ = 0;
  std::uint64_t bytes_received_ = 0;
  Clock::time_point last_byte_at_{};
};

}  // namespace vek
