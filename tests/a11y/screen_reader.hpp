#pragma once
// A real screen reader in the test's own session (its D-Bus session and accessibility bus,
// its own runtime folder): Orca, speaking through speech-dispatcher and espeak-ng into a
// PulseAudio null sink. What it says is read back from its debug log, which it writes to
// a pseudo-terminal, so that each line comes as it is written.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/pty_pair.hpp"
#include "support/child_process.hpp"

namespace vek::test {

class ScreenReader {
 public:
  // Why no screen reader can run here (a program that is not installed); none when it can.
  static std::optional<std::string> unavailable();

  // Starts the sound server and Orca, and waits until Orca has said that it is on; check
  // ready() before going on.
  ScreenReader();
  // Ends Orca, the speech server it started and the sound server.
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // Why it did not start; empty when it runs.
  const std::string& failure() const { return failure_; }
  bool ready() const { return failure_.empty(); }

  // Everything it has said so far, in order: the texts of its "SPEECH OUTPUT" lines.
  std::vector<std::string> said() const;
  // Waits until it has said `text` (after the first `after` things it said); false on
  // time-out.
  bool wait_until_said(std::string_view text, std::size_t after, std::chrono::milliseconds timeout) const;

 private:
  void read_log();

  std::string home_;
  std::string runtime_;
  sim::PtyPair log_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::string log_text_;
  std::string failure_;
  std::thread reader_;
  std::unique_ptr<ChildProcess> sound_;
  std::unique_ptr<ChildProcess> orca_;
};

}  // namespace vek::test
