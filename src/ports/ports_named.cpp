/*
 * Selects ports by device number, which stat finds through links, or by name where there is no
 * number to compare.
 */
#include <sys/stat.h>

#include <optional>

#include "ports/port_list.hpp"

namespace vek {

namespace {

std::optional<dev_t> device_of(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
  return info.st_rdev;
}

}  // namespace

std::vector<PortInfo> ports_named(const std::vector<PortInfo>& ports, const std::string& name) {
  const auto named = device_of(name);
  std::vector<PortInfo> found;
  for (const PortInfo& port : ports) {
    const auto device = named ? device_of(port.name) : std::nullopt;
    // With /dev/ttyUSB0 unplugged, named is empty, and a listed port still matches by that exact
    // name.
    if (device ? *device == *named : port.name == name) found.push_back(port);
  }
  return found;
}

}  // namespace vek
