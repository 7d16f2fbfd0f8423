#pragma once
// Counts how often a file is opened, by anyone, from the kernel's own notices (inotify): how
// often a port was touched, whoever touched it. Opening a serial port raises its DTR and
// RTS lines, which resets many a board, so an open is what a good neighbour counts.
#include <cstddef>
#include <string>

#include "base/unique_fd.hpp"

namespace vek::test {

class OpenCounter {
 public:
  // Counts from now on; throws when the file cannot be watched.
  explicit OpenCounter(const std::string& path);

  // The opens so far.
  std::size_t opens();

 private:
  UniqueFd watch_;
  std::size_t opens_ = 0;
};

}  // namespace vek::test
