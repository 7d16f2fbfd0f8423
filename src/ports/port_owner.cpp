/*
 * Looks up the group of a port's device file by its numeric id, with a fixed name to fall back on.
 */
#include "ports/port_owner.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vek {

std::string port_owner_group(const std::string& port_name) {
  struct stat info {};
  if (::stat(port_name.c_str(), &info) != 0) return "dialout";
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  // ERANGE means the entry did not fit: 4096 bytes become 8192, and so on.
  while (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return found ? std::string(found->gr_name) : "dialout";
}

}  // namespace vek
