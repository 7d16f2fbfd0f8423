#pragma once
// Another process that holds a serial port open, the way a terminal program, a printer's
// host software or a logger does: a shell that opens the port and sets its speed, then
// holds it until told to let go. By default it also takes the exclusive lock on it (as
// picocom locks its port), which keeps out even a privileged user, whom the kernel's
// exclusive terminal mode lets through; most programs take no lock at all. The process
// runs under the command name kProgram, which the system shows for it.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "base/unique_fd.hpp"

namespace vek::test {

struct HoldOptions {
  bool lock = true;
  // The speed the holder sets its line to, in bit/s (stty's word for it).
  std::string speed = "9600";
};

class PortHolder {
 public:
  static constexpr char kProgram[] = "port-holder";

  // Returns once the other process holds the port; throws when it could not take it.
  explicit PortHolder(const std::string& path, HoldOptions options = {});
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  pid_t pid() const { return pid_; }
  // The line's speed as the holder sees it now ("9600").
  std::string speed();
  // Lets the other process go and waits until it has ended (and so closed the port).
  void release();

 private:
  pid_t pid_ = -1;
  UniqueFd ask_;      // the other process's standard input: it holds on until this closes
  UniqueFd answers_;  // its standard output
  std::filesystem::path folder_;  // where its command name leads to the shell
};

}  // namespace vek::test
