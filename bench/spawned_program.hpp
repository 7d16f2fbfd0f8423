#pragma once
// A program the benchmark starts, with its standard output on a pipe that the benchmark
// reads line by line. Its standard error goes where the diagnostic lines go.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.hpp"

namespace vek::bench {

class SpawnedProgram {
 public:
  using Clock = std::chrono::steady_clock;

  // Throws std::system_error when the program cannot be started.
  // error_output becomes the program's standard error.
  SpawnedProgram(const std::vector<std::string>& argv, int error_output);
  // Ends the program and the processes it started, and waits for them.
  ~SpawnedProgram();
  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started_at() const { return started_at_; }

  // Reads standard output until a line beginning with the prefix has come, and returns
  // it with the time it was read; none when the output ends or the deadline passes.
  struct Line {
    std::string text;
    Clock::time_point read_at;
  };
  std::optional<Line> wait_for_line(std::string_view prefix, Clock::time_point deadline);

  // Reads and drops the output for the given time, so that the program never blocks on a
  // full pipe. Returns how many of the lines that came begin with `counted` (none when it
  // is empty).
  std::size_t drain_for(std::chrono::milliseconds duration, std::string_view counted = {});

 private:
  // One read of whatever the pipe holds, waiting at most until the deadline; false once
  // the output has ended.
  bool read_some(Clock::time_point deadline);

  pid_t pid_ = -1;
  Clock::time_point started_at_;
  UniqueFd output_;
  std::string pending_;
  bool output_ended_ = false;
};

}  // namespace vek::bench
