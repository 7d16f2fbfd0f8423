#pragma once
// A byte stream played back as a serial port would deliver it, without waiting: each read
// gets at most `read_step` bytes (0: all there is); where the script says so, reads fail
// (one time-out, a pause as long as a frame's byte may be late, an error that passes, or
// the device gone, after which every read fails); the end of the stream is a time-out. The
// line keeps a time of its own: each time-out stands for one read time-out of quiet, and
// bytes take no time. Shared by the fuzz targets so that a frame reader on its own and the
// whole worker see exactly the same reads at the same times.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <span>
#include <system_error>
#include <vector>

#include "base/result.hpp"
#include "link/frame_reader.hpp"
#include "link/link_error.hpp"
#include "link/serial_port.hpp"

namespace vek::fuzz {

enum class Fault { timed_out, long_pause, passing, gone };

// Read time-outs in a row that make a pause as long as kByteGapLimit.
inline constexpr int kTimeOutsInALongPause = static_cast<int>(kByteGapLimit / kPortReadTimeout);

struct StreamScript {
  std::vector<std::uint8_t> stream;
  std::size_t read_step = 0;
  std::map<std::size_t, Fault> faults;  // at a position of the stream
};

class PlayedStream {
 public:
  explicit PlayedStream(const StreamScript& script) : script_(script), pending_(script.faults) {}

  bool exhausted() const { return position_ == script_.stream.size(); }
  bool gone() const { return gone_; }
  std::chrono::steady_clock::time_point now() const { return now_; }

  Result<std::size_t> read(std::span<std::uint8_t> buffer) {
    if (buffer.empty()) return std::size_t{0};
    if (gone_) return failure(std::error_code(EIO, std::system_category()));
    if (auto fault = pending_.find(position_); fault != pending_.end()) {
      const Fault kind = fault->second;
      if (kind != Fault::long_pause || ++pause_reads_ == kTimeOutsInALongPause) {
        pending_.erase(fault);
        pause_reads_ = 0;
      }
      switch (kind) {
        case Fault::timed_out:
        case Fault::long_pause:
          return timed_out();
        case Fault::passing:
          return failure(std::error_code(EAGAIN, std::system_category()));
        case Fault::gone:
          gone_ = true;
          return failure(std::error_code(EIO, std::system_category()));
      }
    }
    if (exhausted()) return timed_out();
    std::size_t n = std::min(buffer.size(), script_.stream.size() - position_);
    if (script_.read_step != 0) n = std::min(n, script_.read_step);
    if (auto next = pending_.upper_bound(position_); next != pending_.end()) n = std::min(n, next->first - position_);
    std::copy_n(script_.stream.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
    position_ += n;
    return n;
  }

 private:
  Result<std::size_t> timed_out() {
    now_ += kPortReadTimeout;
    return failure(LinkError::timed_out);
  }

  const StreamScript& script_;
  std::map<std::size_t, Fault> pending_;
  std::size_t position_ = 0;
  bool gone_ = false;
  int pause_reads_ = 0;
  std::chrono::steady_clock::time_point now_{};
};

// What a script's two bits say of a fault: mostly pauses and errors that pass, now and
// then the end.
inline Fault fault_of(unsigned two_bits) {
  switch (two_bits & 3) {
    case 0:
      return Fault::timed_out;
    case 1:
      return Fault::long_pause;
    case 2:
      return Fault::passing;
    default:
      return Fault::gone;
  }
}

}  // namespace vek::fuzz
