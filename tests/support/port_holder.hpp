#pragma once
// Another process that holds a serial port open and locked, the way a terminal program
// does: a shell opens the port and flock(1) takes the exclusive lock on it (as picocom
// locks its port). The lock is what keeps out even a privileged user, whom the kernel's
// exclusive terminal mode lets through.
#include <sys/types.h>

#include <string>

#include "base/unique_fd.hpp"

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
  UniqueFd hold_;  // the other process's standard input: it holds on until this closes
};

}  // namespace vek::test
