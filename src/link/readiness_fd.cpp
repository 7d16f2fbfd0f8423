#include "link/readiness_fd.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vek {

ReadinessFd::ReadinessFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

ReadinessFd::~ReadinessFd() { ::close(fd_); }

void ReadinessFd::set() {
  const std::uint64_t one = 1;
  // Only fails when the counter is already huge, which keeps it readable anyway.
  [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
}

void ReadinessFd::clear() {
  std::uint64_t value = 0;
  [[maybe_unused]] auto read_bytes = ::read(fd_, &value, sizeof value);
}

}  // namespace vek
