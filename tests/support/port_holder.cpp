#include "support/port_holder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vek::test {

namespace {

// Descriptor numbers in the child, above anything the test process is likely to use, so
// that moving the pipe ends there clobbers nothing the child still needs.
constexpr int kChildReady = 900;
constexpr int kChildHold = 901;

// Runs in the forked child of a threaded process: only async-signal-safe calls.
[[noreturn]] void hold_port(const char* path, int ready, int hold) {
  ::dup2(ready, kChildReady);
  ::dup2(hold, kChildHold);
  // Nothing of the test's own (the simulated device's side of the line, above all) may
  // stay open in here, or the line would not hang up when the test closes it.
  ::close_range(3, kChildReady - 1, 0);
  ::close_range(kChildHold + 1, ~0U, 0);

  int result = 0;
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) result = errno == 0 ? EIO : errno;
  if (result == 0) ::ioctl(fd, TIOCEXCL);  // refused by pseudo-terminals of old kernels only
  [[maybe_unused]] auto told = ::write(kChildReady, &result, sizeof result);
  ::close(kChildReady);
  if (result != 0) ::_exit(1);
  char ignored = 0;
  while (::read(kChildHold, &ignored, 1) < 0 && errno == EINTR) {
  }
  ::_exit(0);
}

}  // namespace

PortHolder::PortHolder(const std::string& path) {
  int ready[2], hold[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe");
  UniqueFd ready_read(ready[0]), ready_write(ready[1]);
  if (::pipe2(hold, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe");
  UniqueFd hold_read(hold[0]);
  hold_ = UniqueFd(hold[1]);

  pid_ = ::fork();
  if (pid_ < 0) throw std::system_error(errno, std::system_category(), "fork");
  if (pid_ == 0) hold_port(path.c_str(), ready_write.get(), hold_read.get());

  ready_write.reset();
  hold_read.reset();
  int result = EIO;
  ssize_t got = 0;
  while ((got = ::read(ready_read.get(), &result, sizeof result)) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof result) || result != 0) {
    release();
    throw std::system_error(got == static_cast<ssize_t>(sizeof result) ? result : EIO, std::system_category(),
                            "the other process could not hold " + path);
  }
}

PortHolder::~PortHolder() { release(); }

void PortHolder::release() {
  if (pid_ <= 0) return;
  hold_.reset();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace vek::test
