#include "support/port_holder.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace vek::test {

namespace {

// Opens the port read-write on descriptor 3, sets its speed (and locks it, where asked),
// says so, then says the line's speed for each line it reads, until its standard input
// ends.
std::string hold_script(const HoldOptions& options) {
  return std::string("exec 3<>\"$1\" && stty \"$2\" <&3 && ") +
         (options.lock ? "flock --exclusive --nonblock 3 && " : "") +
         "echo held && while read -r asked; do stty speed <&3; done";
}

std::pair<UniqueFd, UniqueFd> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe");
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

std::string read_line(int fd) {
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') return line;
    line += c;
  }
}

}  // namespace

PortHolder::PortHolder(const std::string& path, HoldOptions options) {
  // The system names a process after the file it was started from: a link to the shell
  // under the holder's own name.
  std::string folder = (std::filesystem::temp_directory_path() / "vek-holder-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) throw std::system_error(errno, std::system_category(), "mkdtemp");
  folder_ = folder;
  const std::filesystem::path program = folder_ / kProgram;
  std::filesystem::create_symlink("/bin/sh", program);

  auto [ask_read, ask_write] = make_pipe();
  auto [answer_read, answer_write] = make_pipe();
  ask_ = std::move(ask_write);
  answers_ = std::move(answer_read);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ask_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, answer_write.get(), STDOUT_FILENO);
  // Nothing of the test's own (the simulated device's side of the line, above all) may stay
  // open in there, or the line would not hang up when the test closes it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string shell = program.string(), option = "-c", script = hold_script(options), name = kProgram, port = path,
              speed = options.speed;
  char* arguments[] = {shell.data(), option.data(), script.data(), name.data(), port.data(), speed.data(), nullptr};
  const int spawned = ::posix_spawn(&pid_, shell.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    std::filesystem::remove_all(folder_);
    throw std::system_error(spawned, std::system_category(), "posix_spawn");
  }
  ask_read.reset();
  answer_write.reset();

  if (read_line(answers_.get()) != "held") {
    release();
    throw std::runtime_error("the other process could not hold " + path);
  }
}

PortHolder::~PortHolder() { release(); }

std::string PortHolder::speed() {
  if (::write(ask_.get(), "\n", 1) != 1) return {};
  return read_line(answers_.get());
}

void PortHolder::release() {
  if (pid_ > 0) {
    ask_.reset();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
}

}  // namespace vek::test
