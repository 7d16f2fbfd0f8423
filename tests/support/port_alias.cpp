/*
 * Makes a private folder holding one symbolic link to the target, and removes both at the end;
 * remove_all does not follow the link, so the target stays.
 */
#include "support/port_alias.hpp"

#include <stdlib.h>

#include <system_error>

namespace vek::test {

PortAlias::PortAlias(const std::string& target, const std::string& tag) {
  std::string folder = (std::filesystem::temp_directory_path() / "vek-port-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string must be writable.
  if (::mkdtemp(folder.data()) == nullptr) throw std::system_error(errno, std::system_category(), "mkdtemp");
  folder_ = folder;
  const std::filesystem::path link = folder_ / ("cu." + tag);
  std::filesystem::create_symlink(target, link);
  name_ = link.string();
}

PortAlias::~PortAlias() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace vek::test
