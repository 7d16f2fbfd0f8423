#pragma once
#include <chrono>
#include <thread>

namespace vek::test {

// Polls the condition until it holds or the time-out passes; true when it held. For
// waiting on other threads whose progress has no event to wait on.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vek::test
