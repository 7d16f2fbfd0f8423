#pragma once
// The unmodified vek-config binary, started in a private mount namespace of its own (where
// FakeUsbSerialPorts' shell commands decide which serial ports it finds), with its standard
// output going to a file that the test reads as it grows.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.hpp"

namespace vek::test {

// The command line that runs `program` with its arguments in a private mount namespace,
// after the shell commands of `setup` (the namespace's shell execs into the program, so
// its process number is the program's).
std::vector<std::string> in_private_mount_namespace(const std::string& setup, const std::string& program,
                                                    const std::vector<std::string>& arguments);

class FakeUsbSerialPorts;

// The program with its standard output on a pipe (ChildProcess::wait_for_line), in a
// private mount namespace where one port is plugged in: the terminal, as a USB serial
// bridge of `ports`, which must outlive the program. Its standard error goes to error_fd.
ChildProcess start_with_one_usb_port(FakeUsbSerialPorts& ports, const std::string& terminal_path,
                                     const std::string& program, int error_fd);

class NamespacedProgram {
 public:
  // `setup` runs inside the new namespace before the program takes its place.
  NamespacedProgram(const std::string& program, const std::string& setup, const std::vector<std::string>& arguments,
                    const std::string& output_file);
  ~NamespacedProgram();  // kills the program if it still runs

  // The program's process (the namespace's shell execs into it, so the number stays).
  pid_t pid() const { return child_->pid(); }
  // Runs shell commands in the program's namespace; true when they succeeded.
  bool run_in_namespace(const std::string& commands, std::string* failure = nullptr);

  std::vector<std::string> output_lines() const;
  // Waits until the output holds at least `count` lines equal to `line`.
  bool wait_for_line(std::string_view line, std::chrono::milliseconds timeout, std::size_t count = 1) const;

  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) { return child_->wait(timeout); }
  std::string standard_error() const { return child_->standard_error(); }
  // Processor time the program used so far, all its threads together.
  std::chrono::milliseconds processor_time() const;

 private:
  std::string output_file_;
  std::unique_ptr<ChildProcess> child_;
};

}  // namespace vek::test
