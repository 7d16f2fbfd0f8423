#pragma once
// The vek-config binary started as a user would start it, with its standard output
// attached in one of the ways the program must survive.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vek::test {

enum class StandardOutput {
  kInherited,  // the test's own standard output
  kFile,       // redirected to a file
  kClosed,     // no descriptor 1 at all
  kDeadPipe,   // a pipe whose reading end is already closed
};

struct ChildOptions {
  std::vector<std::string> arguments;  // after the program's name
  StandardOutput standard_output = StandardOutput::kInherited;
  std::string output_file;  // for kFile
  bool without_display = false;
  std::vector<std::string> environment;  // extra NAME=value entries
};

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const ChildOptions& options);
  ~ChildProcess();  // kills the child if it is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status (as waitpid reports it) once the child has ended, or none on time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Everything the child wrote to standard error so far.
  std::string standard_error() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string error_file_;
};

// Text form of a wait status for failure messages: "exit 0", "signal 11".
std::string describe_status(int status);

}  // namespace vek::test
