#pragma once
// A byte stream played back as a serial port would deliver it, without waiting: each read
// gets at most `read_step` bytes (0: all there is); where the script says so, a read fails
// once (a time-out, an error that passes, or the device gone, after which every read
// fails); the end of the stream is a time-out. Shared by the fuzz targets so that a
// frame reader on its own and the whole worker see exactly the same reads.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <span>
#include <system_error>
#include <vector>

#include "base/result.hpp"
#include "link/link_error.hpp"

namespace vek::fuzz {

enum class Fault { timed_out, passing, gone };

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

  Result<std::size_t> read(std::span<std::uint8_t> buffer) {
    if (buffer.empty()) return std::size_t{0};
    if (gone_) return failure(std::error_code(EIO, std::system_category()));
    if (auto fault = pending_.find(position_); fault != pending_.end()) {
      const Fault kind = fault->second;
      pending_.erase(fault);
      switch (kind) {
        case Fault::timed_out:
          return failure(LinkError::timed_out);
        case Fault::passing:
          return failure(std::error_code(EAGAIN, std::system_category()));
        case Fault::gone:
          gone_ = true;
          return failure(std::error_code(EIO, std::system_category()));
      }
    }
    if (exhausted()) return failure(LinkError::timed_out);
    std::size_t n = std::min(buffer.size(), script_.stream.size() - position_);
    if (script_.read_step != 0) n = std::min(n, script_.read_step);
    if (auto next = pending_.upper_bound(position_); next != pending_.end()) n = std::min(n, next->first - position_);
    std::copy_n(script_.stream.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
    position_ += n;
    return n;
  }

 private:
  const StreamScript& script_;
  std::map<std::size_t, Fault> pending_;
  std::size_t position_ = 0;
  bool gone_ = false;
};

}  // namespace vek::fuzz
