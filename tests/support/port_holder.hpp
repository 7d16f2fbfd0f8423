#pragma once
// Another process that holds a serial port open and locked, the way terminal programs do:
// an exclusive advisory lock on the descriptor (as picocom takes) and the terminal's
// exclusive mode (as screen sets). The lock is what keeps out even a privileged user.
#include <sys/types.h>

#include <string>

#include "vek/device/unique_fd.hpp"

namespace vek::test {

class PortHolder {
 public:
  // Returns once the other process holds the port; throws when it could not take it.
  explicit PortHolder(const std::string& path);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  pid_t pid() const { return pid_; }
  // Lets the other process go and waits until it has ended (and so closed the port).
  void release();

 private:
  pid_t pid_ = -1;
  UniqueFd hold_;  // the other process holds on until this closes
};

}  // namespace vek::test
