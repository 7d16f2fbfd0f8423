/*
 * Starts a program with chosen arguments, environment and output streams, and lets a test wait for
 * its end or read its output line by line. Standard output can go to a pipe, whose bytes gather in
 * pending_ and are taken from there as whole lines by the two readers; standard error goes to a
 * temporary file unless the caller gives a descriptor. The destructor ends a program that has not
 * been waited for, along with the helper processes found below it, and removes the temporary file.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/process_tree.hpp"

extern char** environ;

namespace vek::test {

namespace {

// mkstemp fills in the X's and creates the file. The file has to exist already when the child
// opens it, as that open does not pass O_CREAT; whoever takes the name must unlink it.
std::string temporary_path(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return pattern;
}

// The test's environment, less the display when asked, with the extra entries replacing
// any of the same name (or, a name alone, taking it away).
std::vector<std::string> child_environment(const ChildOptions& options) {
  // Names are kept with their equals sign so that a prefix test matches the whole name: "DISPLAY="
  // does not remove "DISPLAY_X=1". Both "LANG=C" and "LANG" add "LANG=" here, but only the first
  // is put back at the end.
  std::vector<std::string> removed;
  if (options.without_display) removed = {"DISPLAY=", "WAYLAND_DISPLAY="};
  for (const std::string& extra : options.environment) removed.push_back(extra.substr(0, extra.find('=')) + "=");
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool keep = true;
    for (const std::string& name : removed) keep = keep && !text.starts_with(name);
    if (keep) entries.push_back(text);
  }
  for (const std::string& extra : options.environment) {
    if (extra.find('=') != std::string::npos) entries.push_back(extra);
  }
  return entries;
}

// Signal 0 delivers nothing and just tests the number; EPERM means the process exists but may not
// be signalled.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The result points into the given strings, which must outlive the spawn call unchanged. The
// closing null is the end mark that argv and envp need.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const ChildOptions& options)
    : error_file_(options.error_fd < 0 ? temporary_path("vek-stderr") : std::string()) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they were added, so standard error is set before standard output
  // is redirected below.
  if (options.error_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.error_fd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file_.c_str(), O_WRONLY | O_TRUNC, 0);
  }
  int pipe_ends[2] = {-1, -1};
  // Shared way out of a failed start: closes whichever pipe ends were opened, removes the error
  // file, frees the actions and throws.
  const auto failed = [&](const std::string& what) {
    for (const int end : pipe_ends) {
      if (end >= 0) ::close(end);
    }
    if (!error_file_.empty()) ::unlink(error_file_.c_str());  // no destructor runs for a throwing constructor
    posix_spawn_file_actions_destroy(&actions);
    throw std::runtime_error(what);
  };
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
    case StandardOutput::kPipe:
      // With O_CLOEXEC the child keeps just the copy made on its standard output. If it also
      // inherited the read end, writing to the dead pipe would not fail, since a reader would
      // still be open.
      if (::pipe2(pipe_ends, O_CLOEXEC) != 0) failed("pipe failed");
      posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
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
  // The default set above takes effect only with this flag; an ignored signal would otherwise stay
  // ignored across exec.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  started_at_ = Clock::now();
  // A bare name is searched for in PATH; a name with a slash is used as the path it is.
  const bool search_path = program.find('/') == std::string::npos;
  const int error = search_path
                        ? ::posix_spawnp(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data())
                        : ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (error != 0) failed("cannot start " + program);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the reader would never see the end of the output after
  // the program exits.
  if (pipe_ends[0] >= 0) {
    ::close(pipe_ends[1]);
    if (options.standard_output == StandardOutput::kPipe) {
      output_.reset(pipe_ends[0]);
    } else {
      ::close(pipe_ends[0]);  // the reader is gone before the program writes anything
    }
  }
}

ChildProcess::~ChildProcess() {
  if (!reaped_ && pid_ > 0) {
    // Its helper processes (a web view's) end by themselves once it is gone; any that
    // lingers is ended by its number.
    std::vector<pid_t> tree;
    // Taken before the signal: once the program is gone, its helpers get another parent and can no
    // longer be found below it.
    for (const ProcessSample& process : sample_process_tree(pid_)) {
      if (process.pid != pid_) tree.push_back(process.pid);
    }
    ::kill(pid_, SIGTERM);
    if (!wait(std::chrono::seconds(3))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    // One deadline is shared by all helpers, so together they get five seconds, not five each.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (const pid_t helper : tree) {
      while (alive(helper) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (alive(helper)) ::kill(helper, SIGKILL);
    }
  }
  if (!error_file_.empty()) ::unlink(error_file_.c_str());
}

// Polls without blocking every 10 ms and returns the raw wait status, or nothing on time-out.
// Setting reaped_ keeps the destructor from signalling a number that the kernel may have given to
// another process.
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

// False means that no more output can come; true means only that the caller may try again, as
// after a time-out or an interrupted read. Callers therefore check the deadline themselves.
bool ChildProcess::read_some(Clock::time_point deadline) {
  if (output_ended_ || !output_) return false;
  // Rounded up, so that 0.3 ms left polls for 1 ms instead of spinning with 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd entry{output_.get(), POLLIN, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0)));
  if (ready <= 0) return true;
  char buffer[4096];
  const ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) {
    output_ended_ = true;
    return false;
  }
  pending_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// Lines before the match are dropped and those after it stay. With "a\nport=-\nb" pending and the
// prefix "port=", "a" is lost, "port=-" is returned and "b" waits for its newline. The time is
// when the line was taken out here, not when it was written.
std::optional<ChildProcess::Line> ChildProcess::wait_for_line(std::string_view prefix, Clock::time_point deadline) {
  for (;;) {
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.starts_with(prefix)) return Line{std::move(line), Clock::now()};
    }
    // Comes after the search, so a line already pending is found even when the deadline has
    // passed.
    if (Clock::now() >= deadline || !read_some(deadline)) return std::nullopt;
  }
}

// Keeps the pipe from filling up while time passes, and returns how many dropped lines began with
// the given text; an empty text counts nothing.
std::size_t ChildProcess::drain_for(std::chrono::milliseconds duration, std::string_view counted) {
  const auto deadline = Clock::now() + duration;
  std::size_t count = 0;
  while (Clock::now() < deadline) {
    if (!read_some(deadline)) {
      // After the output ends, the rest of the duration is still slept through, so the call lasts
      // as long as asked.
      std::this_thread::sleep_until(deadline);
      break;
    }
    // Whole lines are dropped; a line still coming stays for the next reader.
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      if (!counted.empty() && std::string_view(pending_).substr(0, end).starts_with(counted)) ++count;
      pending_.erase(0, end + 1);
    }
  }
  return count;
}

// Reads the file from its start at each call, so it also works while the program runs; empty when
// the caller supplied the descriptor.
std::string ChildProcess::standard_error() const {
  if (error_file_.empty()) return {};
  std::ifstream file(error_file_);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first element is the program, so the command must not be empty. A negative error_fd selects
// the temporary file.
ChildProcess start_piped(const std::vector<std::string>& command, int error_fd) {
  ChildOptions options;
  options.arguments.assign(command.begin() + 1, command.end());
  options.standard_output = StandardOutput::kPipe;
  options.error_fd = error_fd;
  return ChildProcess(command.front(), options);
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace vek::test
