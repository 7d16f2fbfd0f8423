#pragma once
// Processes that have ended, as the lock folder may name them: one that is gone, its number
// free again, and a zombie, ended but never reaped by its parent.
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vek::test {

// A process number that belonged to a process that has ended.
inline pid_t ended_process() {
  pid_t pid = 0;
  char name[] = "true";
  char* arguments[] = {name, nullptr};
  if (::posix_spawnp(&pid, "true", nullptr, nullptr, arguments, nullptr) != 0) return 0;
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A process that has ended and is never reaped: a zombie for as long as this lives.
class Zombie {
 public:
  Zombie() {
    int numbers[2];
    if (::pipe(numbers) != 0) return;
    parent_ = ::fork();
    if (parent_ == 0) {
      const pid_t zombie = ::fork();
      if (zombie == 0) ::_exit(0);
      [[maybe_unused]] auto written = ::write(numbers[1], &zombie, sizeof zombie);
      for (;;) ::pause();
    }
    ::close(numbers[1]);
    if (parent_ > 0 && ::read(numbers[0], &pid_, sizeof pid_) != sizeof pid_) pid_ = 0;
    ::close(numbers[0]);
  }
  ~Zombie() {
    if (parent_ <= 0) return;
    ::kill(parent_, SIGKILL);
    ::waitpid(parent_, nullptr, 0);
  }
  Zombie(const Zombie&) = delete;
  Zombie& operator=(const Zombie&) = delete;

  // The zombie's number; 0 when none could be made.
  pid_t pid() const { return pid_; }

 private:
  pid_t parent_ = -1;
  pid_t pid_ = 0;
};

}  // namespace vek::test
