#include "sim/pty_pair.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <cerrno>
#include <system_error>

namespace vek::sim {

namespace {
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::system_category(), what); }
}  // namespace

PtyPair open_pty_pair() {
  PtyPair pair;
  pair.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!pair.master) fail("posix_openpt");
  if (::grantpt(pair.master.get()) != 0) fail("grantpt");
  if (::unlockpt(pair.master.get()) != 0) fail("unlockpt");
  char name[128];
  if (::ptsname_r(pair.master.get(), name, sizeof name) != 0) fail("ptsname_r");
  pair.slave_path = name;
  pair.slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!pair.slave) fail("open pty slave");
  termios settings{};
  if (::tcgetattr(pair.slave.get(), &settings) != 0) fail("tcgetattr");
  ::cfmakeraw(&settings);
  if (::tcsetattr(pair.slave.get(), TCSANOW, &settings) != 0) fail("tcsetattr");
  return pair;
}

}  // namespace vek::sim
