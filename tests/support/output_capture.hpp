#pragma once
// Sends one of the process's output descriptors (standard output, where the diagnostic
// lines go from any thread, or standard error) into a memory file for the capture's
// lifetime. At its end what was captured is passed on to the real output, so the
// test log (assertion messages included) stays complete.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vek/device/unique_fd.hpp"

namespace vek::test {

class OutputCapture {
 public:
  explicit OutputCapture(int fd);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Everything written so far.
  std::string text() const;
  // The complete lines written so far, without their line feeds.
  std::vector<std::string> lines() const;
  // How many complete lines equal `line`.
  std::size_t count(std::string_view line) const;
  // Waits until at least `at_least` lines equal `line`; false on time-out.
  bool wait_for_count(std::string_view line, std::size_t at_least, std::chrono::milliseconds timeout) const;

 private:
  int fd_;
  UniqueFd saved_;
  UniqueFd capture_;
};

}  // namespace vek::test
