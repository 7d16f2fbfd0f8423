/*
 * Runs a child process with its standard output on a pipe and reads that pipe against deadlines.
 * Both wait_for_line and drain_for take bytes through read_some into pending_ and cut whole lines
 * off its front, so a line that one of them passes over is gone for the other. An unfinished line
 * stays in pending_ between calls.
 */
#include "spawned_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "process_tree.hpp"

extern char** environ;

namespace vek::bench {

namespace {

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::system_category(), what);
}

struct FileActions {
  FileActions() { ::posix_spawn_file_actions_init(&actions); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
  posix_spawn_file_actions_t actions;
};

// Signal 0 delivers nothing and only tests the number; EPERM means the process exists but may not
// be signalled.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& argv, int error_output) {
  int ends[2];
  // Close-on-exec keeps both pipe ends out of the program; the copy that dup2 makes on standard
  // output does not inherit the flag.
  if (::pipe2(ends, O_CLOEXEC) != 0) fail(errno, "pipe");
  output_.reset(ends[0]);
  UniqueFd write_end(ends[1]);

  FileActions files;
  // Standard error joins the benchmark's diagnostic log; standard output is the pipe.
  ::posix_spawn_file_actions_adddup2(&files.actions, error_output, STDERR_FILENO);
  ::posix_spawn_file_actions_adddup2(&files.actions, write_end.get(), STDOUT_FILENO);

  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  started_at_ = Clock::now();
  const int error = ::posix_spawnp(&pid_, arguments[0], &files.actions, nullptr, arguments.data(), environ);
  // posix_spawnp returns its error number, so errno is not consulted here.
  if (error != 0) fail(error, "start " + argv[0]);
}

SpawnedProgram::~SpawnedProgram() {
  // The web view's helper processes end by themselves once the program is gone; any
  // that lingers is ended by its number.
  std::vector<pid_t> tree;
  // The tree is listed before the signal, because children of a dead process get a new parent and
  // could no longer be found from pid_.
  for (const ProcessSample& process : sample_process_tree(pid_)) tree.push_back(process.pid);
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // One deadline is shared by all helpers: if the first uses up the five seconds, the others still
  // alive are killed without a wait.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  for (const pid_t helper : tree) {
    while (helper != pid_ && alive(helper) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (helper != pid_ && alive(helper)) ::kill(helper, SIGKILL);
  }
}

bool SpawnedProgram::read_some(Clock::time_point deadline) {
  if (output_ended_) return false;
  // Rounded up so that 0.4 ms left polls for 1 ms instead of spinning at 0. The floor of 0 matters
  // too, since a negative timeout makes poll wait forever.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd entry{output_.get(), POLLIN, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0)));
  // True means only that the output has not ended: a time-out or an interrupted poll lands here
  // with no new bytes, and the callers check the clock themselves.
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

std::optional<SpawnedProgram::Line> SpawnedProgram::wait_for_line(std::string_view prefix,
                                                                  Clock::time_point deadline) {
  for (;;) {
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.starts_with(prefix)) return Line{std::move(line), Clock::now()};
    }
    // Checked after the buffered lines, so a line already in pending_ is found even when the
    // deadline has passed.
    if (Clock::now() >= deadline || !read_some(deadline)) return std::nullopt;
  }
}

std::size_t SpawnedProgram::drain_for(std::chrono::milliseconds duration, std::string_view counted) {
  const auto deadline = Clock::now() + duration;
  std::size_t count = 0;
  while (Clock::now() < deadline) {
    if (!read_some(deadline)) {
      // Ended output still takes the full duration, so a caller timing this span gets the length
      // it asked for.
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

}  // namespace vek::bench
