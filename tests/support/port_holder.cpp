#include "support/port_holder.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace vek::test {

namespace {

// Opens the port read-write on descriptor 3, locks it, says so, and holds both until its
// standard input ends.
constexpr char kHoldScript[] = "exec 3<>\"$1\" && flock --exclusive --nonblock 3 && echo held && read -r ignored";

std::pair<UniqueFd, UniqueFd> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe");
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace

PortHolder::PortHolder(const std::string& path) {
  auto [hold_read, hold_write] = make_pipe();
  auto [ready_read, ready_write] = make_pipe();
  hold_ = std::move(hold_write);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, hold_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ready_write.get(), STDOUT_FILENO);
  // Nothing of the test's own (the simulated device's side of the line, above all) may stay
  // open in there, or the line would not hang up when the test closes it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string shell = "/bin/sh", option = "-c", script = kHoldScript, name = "port-holder", port = path;
  char* arguments[] = {shell.data(), option.data(), script.data(), name.data(), port.data(), nullptr};
  const int spawned = ::posix_spawn(&pid_, shell.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    throw std::system_error(spawned, std::system_category(), "posix_spawn");
  }
  hold_read.reset();
  ready_write.reset();

  char said[8] = {};
  ssize_t got = 0;
  while ((got = ::read(ready_read.get(), said, sizeof said)) < 0 && errno == EINTR) {
  }
  if (got <= 0 || std::string(said, static_cast<std::size_t>(got)) != "held\n") {
    release();
    throw std::runtime_error("the other process could not hold " + path);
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
