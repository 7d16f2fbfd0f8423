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

namespace vek {

struct PortUser {
  pid_t pid = 0;
  // Its command name as the system shows it (ps, top); empty when it cannot be read.
  std::string program;
};

// Where the system keeps what port_user looks at: its processes, and the folders of the
// lock files (LCK..ttyUSB0, holding the locking process's number).
struct PortUserPlaces {
  std::filesystem::path processes = "/proc";
  std::vector<std::filesystem::path> lock_folders = {"/run/lock", "/var/lock"};
};

// A process other than this one that has the port open (the same character device,
// whatever name it opened it by) or holds its lock file; none when there is none that
// this user may see. A lock whose process has ended is no lock.
std::optional<PortUser> port_user(const std::string& port_name, const PortUserPlaces& places = {});

}  // namespace vek
