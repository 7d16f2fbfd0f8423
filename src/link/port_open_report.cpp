#include "link/port_open_report.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "base/diagnostics.hpp"

namespace vek {

namespace {
// EWOULDBLOCK comes from the advisory lock, EBUSY from the kernel's exclusive mode: one
// reason for the user, so one report.
int reason_of(int error_number) { return error_number == EWOULDBLOCK ? EBUSY : error_number; }
}  // namespace

std::optional<std::string> refused_open_hint(int error_number, std::string_view owner_group) {
  switch (reason_of(error_number)) {
    case EACCES: {
      std::string hint = "The user must be in the group \"";
      hint += owner_group;
      hint +=
          "\" that owns the port (add it, then log in again), or a udev rule must grant access "
          "to the device (USB 10c4:ea60).";
      return hint;
    }
    case EBUSY:
      return "Another program holds the port open; close it and try again.";
    default:
      return std::nullopt;
  }
}

std::string port_owner_group(const std::string& port_name) {
  struct stat info {};
  if (::stat(port_name.c_str(), &info) != 0) return "dialout";
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  while (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return found ? std::string(found->gr_name) : "dialout";
}

bool report_refused_open(const std::string& port_name, int error_number) {
  if (!refused_open_hint(error_number, {})) return false;
  const auto hint = refused_open_hint(error_number, port_owner_group(port_name));
  // Discovery runs on the window's thread, but a test or a second caller must not be able
  // to corrupt the record, so it is guarded.
  static std::mutex mutex;
  static std::set<std::pair<std::string, int>> reported;
  {
    std::lock_guard lock(mutex);
    if (!reported.emplace(port_name, reason_of(error_number)).second) return false;
  }
  log_error_line("Cannot open " + port_name + ": " +
                 std::system_category().message(reason_of(error_number)) + ". " + *hint);
  return true;
}

}  // namespace vek
