#pragma once
// Sends one of the process's output descriptors to /dev/null for the object's lifetime,
// for tests that make the worker log hundreds of thousands of frame lines that no one
// reads (the program's own standard output is just as often not attached at all).
#include "vek/device/unique_fd.hpp"

namespace vek::test {

class DiscardedOutput {
 public:
  explicit DiscardedOutput(int fd);
  ~DiscardedOutput();
  DiscardedOutput(const DiscardedOutput&) = delete;
  DiscardedOutput& operator=(const DiscardedOutput&) = delete;

 private:
  int fd_;
  UniqueFd saved_;
};

}  // namespace vek::test
