#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vek::test {

namespace {

std::string temporary_path(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return pattern;
}

// The test's environment, less the display when asked, with the extra entries replacing
// any of the same name.
std::vector<std::string> child_environment(const ChildOptions& options) {
  std::vector<std::string> removed;
  if (options.without_display) removed = {"DISPLAY=", "WAYLAND_DISPLAY="};
  for (const std::string& extra : options.environment) removed.push_back(extra.substr(0, extra.find('=') + 1));
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool keep = true;
    for (const std::string& name : removed) keep = keep && !text.starts_with(name);
    if (keep) entries.push_back(text);
  }
  entries.insert(entries.end(), options.environment.begin(), options.environment.end());
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const ChildOptions& options)
    : error_file_(temporary_path("vek-stderr")) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file_.c_str(), O_WRONLY | O_TRUNC, 0);
  int dead_pipe[2] = {-1, -1};
  switch (options.standard_output) {
    case StandardOutput::kInherited:
      break;
    case StandardOutput::kFile:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
      break;
    case StandardOutput::kClosed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      break;
    case StandardOutput::kDeadPipe:
      if (::pipe2(dead_pipe, O_CLOEXEC) != 0) {
        ::unlink(error_file_.c_str());  // no destructor runs for a constructor that throws
        throw std::runtime_error("pipe failed");
      }
      posix_spawn_file_actions_adddup2(&actions, dead_pipe[1], STDOUT_FILENO);
      break;
  }
  std::vector<std::string> argument_texts{program};
  argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment_texts = child_environment(options);
  auto argv = pointers(argument_texts);
  auto envp = pointers(environment_texts);
  // The test process may ignore SIGPIPE itself; the child must start with the default so
  // that surviving a dead pipe is the program's own doing.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (dead_pipe[0] >= 0) {
    ::close(dead_pipe[0]);  // the reader is gone before the program writes anything
    ::close(dead_pipe[1]);
  }
  if (failed != 0) {
    ::unlink(error_file_.c_str());
    throw std::runtime_error("cannot start " + program);
  }
}

ChildProcess::~ChildProcess() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unlink(error_file_.c_str());
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ChildProcess::standard_error() const {
  std::ifstream file(error_file_);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace vek::test
