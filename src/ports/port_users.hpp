#pragma once
// Whether another program has a serial port open, seen without opening it. Opening a port
// is not harmless: Linux raises its DTR and RTS lines on every open (which resets many
// boards), and setting the line changes its speed under the program that uses it. Most
// programs open a port without any lock, so the open descriptors of the other processes are
// looked at too, besides the UUCP lock files that the careful ones leave.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"

namespace vek {

struct PortUser {
  pid_t pid = 0;
  // Its command name as the system shows it (ps, top); empty when it cannot be read.
  std::string program;
};

// Where the system keeps what a PortUserLook looks at: its processes, and the folders of
// the lock files (LCK..ttyUSB0, holding the locking process's number).
struct PortUserPlaces {
  std::filesystem::path processes = "/proc";
  std::vector<std::filesystem::path> lock_folders = {"/run/lock", "/var/lock"};
};

// Who else has a port: a process other than this one that has it open (the same character
// device, whatever name it opened it by) or holds its lock file; none when there is none
// that this user may see. A lock is no lock where its process has ended, is a zombie, is
// the system's first, or started after the lock was written (it got a number that was
// free again); what lies under a lock's name is read without waiting (lock_file.hpp).
//
// The look over every process's descriptors takes milliseconds (a desktop's processes hold
// thousands of them), so it is taken once for all the ports about to be opened, while
// their open is still a pause away; from then on each port is watched, and only an open or
// close of it by anyone meanwhile means looking again. The lock files, which cost next to
// nothing, are read each time.
class PortUserLook {
 public:
  // One look for each port, in their order.
  static std::vector<PortUserLook> at(const std::vector<std::string>& port_names, const PortUserPlaces& places = {});

  // Who has the port now.
  std::optional<PortUser> now();

 private:
  // Watches the port, not yet looked at.
  PortUserLook(std::string port_name, PortUserPlaces places);
  // Whether the port was opened or closed since the last look, or cannot be watched.
  bool changed_since();

  std::string port_name_;
  PortUserPlaces places_;
  std::optional<dev_t> device_;
  UniqueFd watch_;
  std::optional<pid_t> opened_by_;
};

}  // namespace vek
