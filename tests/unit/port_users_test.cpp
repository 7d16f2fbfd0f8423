// Whether another program has a port, seen without opening it: its open descriptors, by
// whatever name it opened the port, and the lock files that careful programs leave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ports/port_users.hpp"
#include "sim/pty_pair.hpp"
#include "support/port_alias.hpp"
#include "support/port_holder.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

namespace fs = std::filesystem;

// A process number that belonged to a process that has ended.
pid_t ended_process() {
  pid_t pid = 0;
  char name[] = "true";
  char* arguments[] = {name, nullptr};
  if (::posix_spawnp(&pid, "true", nullptr, nullptr, arguments, nullptr) != 0) return 0;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::optional<PortUser> user_of(const std::string& port, const PortUserPlaces& places) {
  return PortUserLook::at({port}, places).front().now();
}

// A process that sleeps until it is killed, with a number whose lowest byte reads as a
// digit: an old program's binary lock for it begins with that digit.
class SleeperWithADigit {
 public:
  SleeperWithADigit() {
    for (int tries = 0; tries < 2000; ++tries) {
      char name[] = "sleep", seconds[] = "60";
      char* arguments[] = {name, seconds, nullptr};
      if (::posix_spawnp(&pid_, "sleep", nullptr, nullptr, arguments, nullptr) != 0) break;
      if (std::isdigit(pid_ & 0xff)) return;
      end();
    }
    pid_ = 0;
  }
  ~SleeperWithADigit() { end(); }
  pid_t pid() const { return pid_; }

 private:
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid_ = 0;
};

struct Port {
  sim::PtyPair pty = *sim::open_pty_pair();
  Port() { pty.slave.reset(); }  // nobody has it open
  const std::string& path() const { return pty.slave_path; }
};

TEST(PortUsers, AnotherProcessThatHasThePortOpenIsNamedWhateverNameItUsed) {
  Port port;
  test::TemporaryWorkingDirectory folder;
  const PortUserPlaces places{.lock_folders = {folder.path()}};
  EXPECT_EQ(user_of(port.path(), places), std::nullopt) << "nobody has it";

  // Held without a lock, as most programs hold a port, and looked at by another name.
  test::PortHolder holder(port.path(), {.lock = false});
  const test::PortAlias alias(port.path(), "by-id");
  for (const std::string& name : {port.path(), alias.name()}) {
    const auto user = user_of(name, places);
    ASSERT_TRUE(user) << name;
    EXPECT_EQ(user->pid, holder.pid());
    EXPECT_EQ(user->program, test::PortHolder::kProgram);
  }
  holder.release();
  EXPECT_EQ(user_of(port.path(), places), std::nullopt) << "let go";

  // This process's own descriptors are its own business.
  const UniqueFd mine(::open(port.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(mine);
  EXPECT_EQ(user_of(port.path(), places), std::nullopt);
}

TEST(PortUsers, ALockFileCountsWhileItsProcessLives) {
  Port port;
  test::TemporaryWorkingDirectory folder;
  const fs::path other_folder = folder.path() / "other";
  fs::create_directories(other_folder);
  const PortUserPlaces places{.lock_folders = {folder.path(), other_folder}};
  const fs::path lock = other_folder / ("LCK.." + fs::path(port.path()).filename().string());
  // A process that lives and holds the port not at all: only its lock says so.
  Port another_port;
  test::PortHolder elsewhere(another_port.path(), {.lock = false});
  char ascii[16];
  std::snprintf(ascii, sizeof ascii, "%10d\n", static_cast<int>(elsewhere.pid()));
  const auto binary = [](pid_t pid) {
    const int number = static_cast<int>(pid);
    return std::string(reinterpret_cast<const char*>(&number), sizeof number);
  };
  const SleeperWithADigit sleeper;
  ASSERT_GT(sleeper.pid(), 0) << "no process number with a digit for its lowest byte";

  const struct {
    const char* what;
    std::string content;
    bool in_use;
    std::string program = test::PortHolder::kProgram;
  } cases[] = {
      {"its process's number as text", ascii, true},
      {"as an old program's binary int", binary(elsewhere.pid()), true},
      {"a binary int whose first byte reads as a digit", binary(sleeper.pid()), true, "sleep"},
      {"a process that has ended", std::to_string(ended_process()) + "\n", false},
      {"this process's own", std::to_string(::getpid()) + "\n", false},
      {"no number", "garbage\n", false},
  };
  for (const auto& c : cases) {
    std::ofstream(lock, std::ios::binary | std::ios::trunc) << c.content;
    const auto user = user_of(port.path(), places);
    EXPECT_EQ(user.has_value(), c.in_use) << c.what;
    if (user) {
      EXPECT_EQ(user->program, c.program) << c.what;
    }
  }
}

// The look over the processes is taken ahead of the open; what happens to the port until
// the open is still seen.
TEST(PortUsers, ALookTakenAheadSeesWhatChangesBeforeItIsAsked) {
  Port port;
  Port other_port;
  test::TemporaryWorkingDirectory folder;
  const PortUserPlaces places{.lock_folders = {folder.path()}};
  const test::PortAlias alias(port.path(), "by-id");

  // Both looked at in one go, then the first one is taken.
  auto looks = PortUserLook::at({alias.name(), other_port.path()}, places);
  test::PortHolder holder(port.path(), {.lock = false});
  const auto user = looks[0].now();
  ASSERT_TRUE(user) << "opened after the look";
  EXPECT_EQ(user->pid, holder.pid());
  EXPECT_EQ(looks[1].now(), std::nullopt) << "the other port is nobody's";

  // Both again, the first one held this time, then let go.
  test::PortHolder other_holder(other_port.path(), {.lock = false});
  looks = PortUserLook::at({port.path(), other_port.path()}, places);
  holder.release();
  EXPECT_EQ(looks[0].now(), std::nullopt) << "let go after the look";
  const auto other_user = looks[1].now();
  ASSERT_TRUE(other_user) << "held all along";
  EXPECT_EQ(other_user->pid, other_holder.pid());
}

}  // namespace
}  // namespace vek
