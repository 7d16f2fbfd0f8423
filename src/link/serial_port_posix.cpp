// The serial port on POSIX termios.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "base/unique_fd.hpp"
#include "link/serial_port.hpp"

namespace vek {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that poll never wakes early.
int poll_timeout(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

constexpr short kEndOfLine = POLLERR | POLLHUP | POLLNVAL;

// The terminals this process has open, by device: a port that a worker which was let go is
// still closing is not opened again (its lock would refuse the open, and the refusal would
// read as another program's doing).
class OpenPorts {
 public:
  bool add(dev_t device) {
    std::lock_guard lock(mutex_);
    return devices_.insert(device).second;
  }
  void remove(dev_t device) {
    std::lock_guard lock(mutex_);
    devices_.erase(device);
  }
  bool contains(dev_t device) {
    std::lock_guard lock(mutex_);
    return devices_.contains(device);
  }

 private:
  std::mutex mutex_;
  std::set<dev_t> devices_;
};

// Never destroyed: a worker that was let go may still be closing its port while the process ends.
OpenPorts& open_ports() {
  static auto* ports = new OpenPorts;
  return *ports;
}

std::optional<dev_t> terminal_device(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
  return info.st_rdev;
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(UniqueFd fd, dev_t device) : fd_(std::move(fd)), device_(device) {}

  ~PosixSerialPort() override {
    // The kernel keeps exclusive mode for as long as any descriptor of the terminal stays
    // open (a pseudo-terminal's other users, for one), which would lock us out of our own
    // next open; the advisory lock goes with the descriptor.
    ::ioctl(fd_.get(), TIOCNXCL);
    fd_.reset();
    open_ports().remove(device_);
  }

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (buffer.empty()) return std::size_t{0};
    const auto deadline = Clock::now() + kPortReadTimeout;
    for (;;) {
      pollfd entry{fd_.get(), POLLIN, 0};
      const int ready = ::poll(&entry, 1, poll_timeout(deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return failure(system_error(errno));
      }
      if (ready == 0) return failure(LinkError::timed_out);
      const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
      if (got > 0) return static_cast<std::size_t>(got);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno != EAGAIN) return failure(system_error(errno));
      // End of file, or nothing to read although poll said so: the line is gone (a
      // pseudo-terminal whose other side closed reports exactly this).
      if (got == 0 || (entry.revents & kEndOfLine)) return failure(system_error(EIO));
    }
  }

  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
      if (written > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno != EAGAIN) return failure(system_error(errno));
      // The output buffer is full: wait until the line has taken some of it, so a frame
      // never goes out in part.
      pollfd entry{fd_.get(), POLLOUT, 0};
      if (::poll(&entry, 1, -1) < 0 && errno != EINTR) return failure(system_error(errno));
      if ((entry.revents & kEndOfLine) && !(entry.revents & POLLOUT)) return failure(system_error(EIO));
    }
    return {};
  }

  Result<PortReadiness> wait_readable(int extra_fd, std::chrono::milliseconds timeout,
                                                       bool watch_port) override {
    const auto deadline = Clock::now() + timeout;
    pollfd entries[2]{{watch_port ? fd_.get() : -1, POLLIN, 0}, {extra_fd, POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(entries, 2, poll_timeout(deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return failure(system_error(errno));
      }
      // An error or hang-up on the port counts as input: the read that follows reports it.
      return PortReadiness{.port = (entries[0].revents & (POLLIN | kEndOfLine)) != 0,
                           .extra = (entries[1].revents & POLLIN) != 0};
    }
  }

 private:
  UniqueFd fd_;
  dev_t device_;
};

Result<void> configure_line(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return failure(system_error(errno));
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  // Reads are paced by poll, so the terminal itself never waits.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, B115200) != 0 || ::cfsetospeed(&settings, B115200) != 0) {
    return failure(system_error(errno));
  }
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) return failure(system_error(errno));
  return {};
}

// Linux raises DTR and RTS on every open, and a board whose reset hangs on DTR (the common
// auto-reset circuit) resets with them; they are let down at once, however the open ends,
// and never raised again.
// Asking each board no more often than it takes is the real cure: fewer opens. Pseudo-
// terminals have no modem lines and refuse this, which is harmless.
void lower_modem_lines(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);
}

}  // namespace

Result<std::unique_ptr<SerialPort>> open_serial_port(const std::string& name) {
  // A name cut short at an embedded NUL would open some other file.
  if (name.find('\0') != std::string::npos) return failure(system_error(EINVAL));
  struct stat node {};
  if (::stat(name.c_str(), &node) == 0 && S_ISCHR(node.st_mode) && open_ports().contains(node.st_rdev)) {
    return failure(LinkError::port_closing);
  }

  // Non-blocking, so that the open does not wait for a carrier on a modem port.
  UniqueFd fd(::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return failure(system_error(errno));
  // The open raised the lines; they go down first, whatever comes of the rest.
  lower_modem_lines(fd.get());
  const auto device = terminal_device(fd.get());
  if (!device) return failure(system_error(ENOTTY));
  // The advisory lock comes next: it also keeps out a second open by a privileged user,
  // whom the kernel's exclusive mode lets through, and failing here leaves the holder's
  // terminal's line as it was set.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return failure(system_error(errno == EWOULDBLOCK ? EBUSY : errno));
  if (auto configured = configure_line(fd.get()); !configured) return failure(configured.error());
  // The kernel keeps what arrived before the port was opened: a VEK left streaming its
  // reports has filled it with the middle of one. The first frame is what comes next.
  ::tcflush(fd.get(), TCIFLUSH);
  // Last, so that no failure above leaves the terminal in exclusive mode.
  if (::ioctl(fd.get(), TIOCEXCL) != 0) return failure(system_error(errno));
  if (!open_ports().add(*device)) return failure(LinkError::port_closing);
  return std::unique_ptr<SerialPort>(std::make_unique<PosixSerialPort>(std::move(fd), *device));
}

}  // namespace vek
