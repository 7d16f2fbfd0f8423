/*
 * Opens the master, unlocks its slave, opens that by name, makes it raw and sets a watch on it;
 * the first step that fails ends the work with its errno.
 */
#include "sim/pty_pair.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>

#include <cerrno>

namespace vek::sim {

namespace {
Failure<Error> failed(const char* what) { return failure(system_error(errno, what)); }
}  // namespace

Result<PtyPair> open_pty_pair() {
  PtyPair pair;
  pair.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!pair.master) return failed("posix_openpt");
  // The slave cannot be opened until grantpt and unlockpt have run on the master.
  if (::grantpt(pair.master.get()) != 0) return failed("grantpt");
  if (::unlockpt(pair.master.get()) != 0) return failed("unlockpt");
  char name[128];
  if (::ptsname_r(pair.master.get(), name, sizeof name) != 0) return failed("ptsname_r");
  pair.slave_path = name;
  pair.slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!pair.slave) return failed("open pty slave");
  termios settings{};
  if (::tcgetattr(pair.slave.get(), &settings) != 0) return failed("tcgetattr");
  ::cfmakeraw(&settings);
  if (::tcsetattr(pair.slave.get(), TCSANOW, &settings) != 0) return failed("tcsetattr");
  pair.port_watch.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!pair.port_watch) return failed("inotify_init1");
  // Added after the slave was opened above, so that open is not reported, but closing pair.slave
  // later is.
  if (::inotify_add_watch(pair.port_watch.get(), name, IN_OPEN | IN_CLOSE) < 0) return failed("inotify_add_watch");
  return pair;
}

}  // namespace vek::sim
