#include "support/discarded_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace vek::test {

DiscardedOutput::DiscardedOutput(int fd) : fd_(fd), saved_(::dup(fd)) {
  const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!saved_ || !null) throw std::runtime_error("cannot discard the output");
  // What the test framework buffered so far belongs to the real output.
  std::fflush(nullptr);
  if (::dup2(null.get(), fd_) < 0) throw std::runtime_error("cannot redirect the output");
}

DiscardedOutput::~DiscardedOutput() {
  std::fflush(nullptr);
  ::dup2(saved_.get(), fd_);
}

}  // namespace vek::test
