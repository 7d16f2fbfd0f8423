#pragma once
// A program started as a user or a desktop would start it (vek-config, the demo, a
// compositor, a bare web view), with its standard output attached in one of the ways the
// program must survive, or on a pipe that the test or the benchmark reads line by line.
// The one helper for child processes of the tests and the benchmark.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.hpp"

namespace vek::test {

enum class StandardOutput {
  kInherited,  // the test's own standard output
  kFile,       // redirected to a file
  kClosed,     // no descriptor 1 at all
  kDeadPipe,   // a pipe whose reading end is already closed
  kPipe,       // a pipe read with wait_for_line and drain_for
};

struct ChildOptions {
  std::vector<std::string> arguments;  // after the program's name
  StandardOutput standard_output = StandardOutput::kInherited;
  std::string output_file;  // for kFile
  // Where standard error goes: this descriptor (the benchmark's log), or with -1 a file
  // that standard_error() reads.
  int error_fd = -1;
  bool without_display = false;
  std::vector<std::string> environment;  // extra NAME=value entries; a NAME alone is taken away
};

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // The program is found through PATH when its name holds no slash. Throws
  // std::runtime_error when it cannot be started.
  ChildProcess(const std::string& program, const ChildOptions& options);
  // Ends the program if it still runs (asked first, then killed) and whatever processes
  // it started that are still there, and waits for them.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started_at() const { return started_at_; }
  // The wait status (as waitpid reports it) once the child has ended, or none on time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Everything the child wrote to standard error so far (empty with an error_fd).
  std::string standard_error() const;

  // With kPipe: reads standard output until a line beginning with the prefix has come,
  // and returns it with the time it was read; none when the output ends or the deadline
  // passes.
  struct Line {
    std::string text;
    Clock::time_point read_at;
  };
  std::optional<Line> wait_for_line(std::string_view prefix, Clock::time_point deadline);
  // With kPipe: reads and drops the output for the given time, so that the program never
  // blocks on a full pipe. Returns how many of the lines that came begin with `counted`
  // (none when it is empty).
  std::size_t drain_for(std::chrono::milliseconds duration, std::string_view counted = {});

 private:
  // One read of whatever the pipe holds, waiting at most until the deadline; false once
  // the output has ended.
  bool read_some(Clock::time_point deadline);

  pid_t pid_ = -1;
  bool reaped_ = false;
  Clock::time_point started_at_;
  std::string error_file_;
  UniqueFd output_;  // the pipe's reading end, with kPipe
  std::string pending_;
  bool output_ended_ = false;
};

// The command (the program, then its arguments) with its standard output on a pipe and
// its standard error going to error_fd.
ChildProcess start_piped(const std::vector<std::string>& command, int error_fd);

// Text form of a wait status for failure messages: "exit 0", "signal 11".
std::string describe_status(int status);

}  // namespace vek::test
