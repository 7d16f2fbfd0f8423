#include "link/readiness_fd.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vek {

Result<ReadinessFd> ReadinessFd::create() {
  UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd) return failure(system_error(errno, "eventfd"));
  return ReadinessFd(std::move(fd));
}

void ReadinessFd::set() {
  const std::uint64_t one = 1;
  // Only fails when the counter is already huge, which keeps it readable anyway.
  [[maybe_unused]] auto written = ::write(fd_.get(), &one, sizeof one);
}

void ReadinessFd::clear() {
  std::uint64_t value = 0;
  [[maybe_unused]] auto read_bytes = ::read(fd_.get(), &value, sizeof value);
}

}  // namespace vek
