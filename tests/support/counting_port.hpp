#pragma once
// A serial port that passes everything to a real one and counts what the worker asks of
// it, so that tests can see the worker's pacing without changing it. It can also fail
// the next waits or reads with errors of the test's choosing, as a port whose device
// misbehaves or has gone would.
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

#include "link/serial_port.hpp"

namespace vek::test {

class CountingPort final : public SerialPort {
 public:
  struct Counters {
    std::atomic<int> reads{0};
    std::atomic<int> waits{0};
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> write_times;
    std::deque<std::error_code> failures;  // handed out one per wait or read, oldest first

    std::vector<std::chrono::steady_clock::time_point> writes() {
      std::lock_guard lock(mutex);
      return write_times;
    }
    void fail_next(std::error_code error) {
      std::lock_guard lock(mutex);
      failures.push_back(error);
    }
    std::optional<std::error_code> take_failure() {
      std::lock_guard lock(mutex);
      if (failures.empty()) return std::nullopt;
      const std::error_code error = failures.front();
      failures.pop_front();
      return error;
    }
  };

  CountingPort(std::unique_ptr<SerialPort> port, std::shared_ptr<Counters> counters)
      : port_(std::move(port)), counters_(std::move(counters)) {}

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    ++counters_->reads;
    if (auto error = counters_->take_failure()) return failure(*error);
    return port_->read(buffer);
  }
  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    {
      std::lock_guard lock(counters_->mutex);
      counters_->write_times.push_back(std::chrono::steady_clock::now());
    }
    return port_->write_all(bytes);
  }
  Result<PortReadiness> wait_readable(int extra_fd, std::chrono::milliseconds timeout, bool watch_port) override {
    ++counters_->waits;
    if (auto error = counters_->take_failure()) return failure(*error);
    return port_->wait_readable(extra_fd, timeout, watch_port);
  }

 private:
  std::unique_ptr<SerialPort> port_;
  std::shared_ptr<Counters> counters_;
};

}  // namespace vek::test
