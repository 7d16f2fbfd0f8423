#pragma once
// A serial port that passes everything to a real one and counts what the worker asks of
// it, so that tests can see the worker's pacing without changing it.
#include <atomic>
#include <chrono>
#include <mutex>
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

    std::vector<std::chrono::steady_clock::time_point> writes() {
      std::lock_guard lock(mutex);
      return write_times;
    }
  };

  CountingPort(std::unique_ptr<SerialPort> port, std::shared_ptr<Counters> counters)
      : port_(std::move(port)), counters_(std::move(counters)) {}

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    ++counters_->reads;
    return port_->read(buffer);
  }
  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    {
      std::lock_guard lock(counters_->mutex);
      counters_->write_times.push_back(std::chrono::steady_clock::now());
    }
    return port_->write_all(bytes);
  }
  Result<PortReadiness> wait_readable(int extra_fd, std::chrono::milliseconds timeout,
                                      bool watch_port) override {
    ++counters_->waits;
    return port_->wait_readable(extra_fd, timeout, watch_port);
  }

 private:
  std::unique_ptr<SerialPort> port_;
  std::shared_ptr<Counters> counters_;
};

}  // namespace vek::test
