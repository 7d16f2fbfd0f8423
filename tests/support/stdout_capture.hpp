#pragma once
// Sends the process's standard output (file descriptor 1, which the diagnostic lines
// are written to, from any thread) into a temporary file for the capture's lifetime.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vek/device/unique_fd.hpp"

namespace vek::test {

class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Everything written so far.
  std::string text() const;
  // The complete lines written so far, without their line feeds.
  std::vector<std::string> lines() const;
  // How many complete lines equal `line`.
  std::size_t count(std::string_view line) const;
  // Waits until at least `at_least` lines equal `line`; false on time-out.
  bool wait_for_count(std::string_view line, std::size_t at_least, std::chrono::milliseconds timeout) const;

 private:
  UniqueFd saved_stdout_;
  UniqueFd capture_;
};

}  // namespace vek::test
