// What lies in the lock folder under the VEK's lock name (/run/lock/LCK..ttyUSB0) is
// anybody's doing: the folder is writable by every local user. Whatever it is (a named
// pipe, a link to a terminal, a file of ten megabytes, the lock of a zombie or of a
// process that has ended), it means nothing, the unmodified vek-config finds the VEK on
// that port, and Close ends it at once with status 0.
#include <sys/wait.h>

#include <cstdio>
#include <functional>

#include "end_to_end_test.hpp"
#include "support/ended_processes.hpp"
#include "support/pace.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string lock_of(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d", static_cast<int>(pid));
  return "printf '%s\\n' '" + std::string(text) + "' > /run/lock/LCK..ttyUSB0";
}

// What the case puts under the lock's name, from the shell of the program's namespace.
struct Made {
  const char* what;
  std::function<std::string()> commands;
  std::string said = {};  // what standard output says of it; empty for nothing
};

const Zombie& a_zombie() {
  static const Zombie zombie;
  return zombie;
}

const Made kMade[] = {
    {"NamedPipe", [] { return std::string("mkfifo /run/lock/LCK..ttyUSB0"); },
     "/run/lock/LCK..ttyUSB0 is a named pipe, no lock file: not counted as a lock"},
    {"LinkToTheVeksOwnTerminal", [] { return std::string("ln -s /dev/ttyUSB0 /run/lock/LCK..ttyUSB0"); },
     "/run/lock/LCK..ttyUSB0 is a symbolic link, no lock file: not counted as a lock"},
    {"FileOfTenMegabytes",
     [] { return std::string("head -c 10485760 /dev/zero | tr '\\000' 7 > /run/lock/LCK..ttyUSB0"); }},
    {"ZombiesLock", [] { return lock_of(a_zombie().pid()); }},
    {"LockOfAProcessThatHasEnded", [] { return lock_of(ended_process()); }},
};

class LockFolder : public EndToEndTest, public testing::WithParamInterface<Made> {};

TEST_P(LockFolder, NothingUnderTheLocksNameBlocksOrFoolsTheProgram) {
  const Made& made = GetParam();
  ASSERT_GT(a_zombie().pid(), 0);
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0"});
  const std::string port = ports.add(vek.port_path());
  ASSERT_EQ(port, "/dev/ttyUSB0");
  // A lock folder of the namespace's own (/var/lock leads there on Debian).
  ASSERT_NO_FATAL_FAILURE(start({port}, {}, "mount -t tmpfs tmpfs /run/lock\n" + made.commands()));
  wait_for_settings_pane(false, "settings");
  ASSERT_FALSE(HasFailure());
  if (!made.said.empty()) {
    const Lines lines = program().output_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), made.said), 1) << describe(lines);
  }

  const auto close = find_settings_buttons(screen().capture(), false).close;
  ASSERT_TRUE(close);
  const auto pressed = Clock::now();
  screen().click(160, close->middle());
  const auto status = program().wait_for_exit(10s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_LE(Clock::now() - pressed, within(1s)) << "Close took its time";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe_status(*status);
}

INSTANTIATE_TEST_SUITE_P(UnderTheLocksName, LockFolder, testing::ValuesIn(kMade),
                         [](const testing::TestParamInfo<Made>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vek::test
