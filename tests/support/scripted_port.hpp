#pragma once
// A serial port that plays back a byte stream the test wrote: each read gets what is
// there up to the next quiet spot, at most `read_step` bytes; a quiet spot or the end
// of the stream is a read time-out. Nothing waits, so a test of what the reader makes of
// a stream runs at once and always the same way.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "link/serial_port.hpp"

namespace vek::test {

class ScriptedPort final : public SerialPort {
 public:
  explicit ScriptedPort(std::vector<std::uint8_t> stream, std::size_t read_step = 0)
      : stream_(std::move(stream)), read_step_(read_step) {}

  // The line goes quiet for this many read time-outs when the stream reaches this position.
  void quiet_at(std::size_t position, int reads = 1) { quiet_[position] += reads; }
  bool exhausted() const { return position_ == stream_.size(); }

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (buffer.empty()) return std::size_t{0};
    if (auto quiet = quiet_.find(position_); quiet != quiet_.end()) {
      if (--quiet->second == 0) quiet_.erase(quiet);
      return failure(LinkError::timed_out);
    }
    if (exhausted()) return failure(LinkError::timed_out);
    std::size_t n = std::min(buffer.size(), stream_.size() - position_);
    if (read_step_ != 0) n = std::min(n, read_step_);
    if (auto quiet = quiet_.upper_bound(position_); quiet != quiet_.end()) n = std::min(n, quiet->first - position_);
    std::copy_n(stream_.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
    position_ += n;
    return n;
  }
  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    return {};
  }
  Result<PortReadiness> wait_readable(int, std::chrono::milliseconds, bool watch_port) override {
    return PortReadiness{.port = watch_port && !exhausted(), .extra = false};
  }

  std::vector<std::uint8_t> written;

 private:
  std::vector<std::uint8_t> stream_;
  std::size_t read_step_;
  std::size_t position_ = 0;
  std::map<std::size_t, int> quiet_;
};

}  // namespace vek::test
