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
#include <functional>
#include <sys/stat.h>

#include "ports/lock_file.hpp"
#include "ports/port_users.hpp"
#include "sim/pty_pair.hpp"
#include "support/ended_processes.hpp"
#include "support/port_alias.hpp"
#include "support/output_capture.hpp"
#include "support/port_holder.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

namespace fs = std::filesystem;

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
  const test::Zombie zombie;
  ASSERT_GT(zombie.pid(), 0);
  const std::string number = std::to_string(elsewhere.pid());

  const struct {
    const char* what;
    std::string content;
    bool in_use;
    std::string program = test::PortHolder::kProgram;
    // How long before now the lock was written.
    std::chrono::seconds written_ago{0};
  } cases[] = {
      {"its process's number as text", ascii, true},
      {"as text with a tab before it", "\t" + number + "\n", true},
      {"as text with a carriage return after it", number + "\r\n", true},
      {"as an old program's binary int", binary(elsewhere.pid()), true},
      {"a binary int whose first byte reads as a digit", binary(sleeper.pid()), true, "sleep"},
      {"a process that has ended", std::to_string(test::ended_process()) + "\n", false},
      {"a zombie, which holds nothing any more", std::to_string(zombie.pid()) + "\n", false},
      {"the system's first process, which locks no port", "1\n", false},
      {"a number its process got after the lock was written", ascii, false, {}, std::chrono::hours(1)},
      {"this process's own", std::to_string(::getpid()) + "\n", false},
      {"no number", "garbage\n", false},
      {"a number with more after it", number + " and more\n", false},
  };
  for (const auto& c : cases) {
    std::ofstream(lock, std::ios::binary | std::ios::trunc) << c.content;
    fs::last_write_time(lock, fs::file_time_type::clock::now() - c.written_ago);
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

// Whatever lies under a lock's name that is no lock file is no lock: looked at without
// waiting (a pipe has no writer, a terminal no input), without following a link, and said
// once on standard output.
TEST(PortUsers, WhatIsNoLockFileIsNoLockAndIsLookedAtWithoutWaiting) {
  Port port;
  Port other;
  test::TemporaryWorkingDirectory folder;
  const PortUserPlaces places{.lock_folders = {folder.path()}};
  const fs::path lock = folder.path() / ("LCK.." + fs::path(port.path()).filename().string());
  const struct {
    const char* what;
    std::function<void()> make;
    std::string kind;
  } cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, "a named pipe"},
      {"a link to a terminal", [&] { fs::create_symlink(other.path(), lock); }, "a symbolic link"},
      {"a folder", [&] { fs::create_directory(lock); }, "a folder"},
  };
  for (const auto& c : cases) {
    fs::remove_all(lock);
    c.make();
    test::OutputCapture output(DiagnosticStream::output);
    EXPECT_EQ(user_of(port.path(), places), std::nullopt) << c.what;
    EXPECT_EQ(user_of(port.path(), places), std::nullopt) << c.what;
    EXPECT_EQ(output.lines(), std::vector<std::string>{lock.string() + " is " + c.kind +
                                                       ", no lock file: not counted as a lock"})
        << c.what;
  }
}

// Text is text wherever it is: four bytes of digits and blanks are never an old program's
// binary int.
TEST(LockFile, ANumberReadsAsTextWhateverBlanksSurroundIt) {
  const struct {
    std::string content;
    std::optional<pid_t> pid;
  } cases[] = {
      {"      1234\n", 1234}, {"\t12\n", 12},    {"12\r\n", 12},     {" 12 ", 12}, {"12", 12},
      {"", std::nullopt},     {"\n\n", std::nullopt}, {"-12 \n", std::nullopt}, {"0\n", std::nullopt},
      {std::string("\x39\x30\x00\x00", 4), 0x3039},
  };
  for (const auto& c : cases) EXPECT_EQ(lock_file_process(c.content), c.pid) << c.content;
}

}  // namespace
}  // namespace vek
