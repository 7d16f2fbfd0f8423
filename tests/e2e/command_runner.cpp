/*
 * Runs a command to its end, gathering standard output and standard error through one pipe into a
 * single text, and looks programs up in PATH.
 */
#include "command_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/unique_fd.hpp"

extern char** environ;

namespace vek::test {

CommandResult run_command(const std::vector<std::string>& arguments) {
  CommandResult result;
  int pipe_ends[2];
  // Close-on-exec leaves the child only the copies made by dup2 below; a stray writing end would
  // keep the read from ending.
  if (arguments.empty() || ::pipe2(pipe_ends, O_CLOEXEC) != 0) return result;
  const UniqueFd reading(pipe_ends[0]);
  UniqueFd writing(pipe_ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writing.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, writing.get(), STDERR_FILENO);
  // argv needs writable pointers; they point into these copies, which must stay unchanged until
  // the spawn.
  std::vector<std::string> texts = arguments;
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  writing.reset();  // so that the read below ends when the command's copies close
  if (failed != 0) {
    result.output = "cannot start " + arguments.front();
    return result;
  }

  char buffer[4096];
  // Read to the end before waiting: a child that fills the pipe blocks until someone reads, and
  // would not exit.
  for (;;) {
    const ssize_t got = ::read(reading.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A command ended by a signal leaves exit_status at its initial value.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

std::optional<std::string> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    // With "/usr/bin:/bin" the first pass tries /usr/bin and leaves "/bin"; the second finds no
    // colon, takes the rest and empties the list.
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
  }
  return std::nullopt;
}

}  // namespace vek::test
