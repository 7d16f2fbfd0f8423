#pragma once
// A name for a pseudo-terminal that discovery accepts as a device port: a symbolic link
// ".../cu.<tag>" in a private temporary folder, pointing at the terminal. Pseudo-terminal
// names (/dev/pts/N) are not device port names, and /dev/ttyUSB* cannot be made by a test.
#include <filesystem>
#include <string>

namespace vek::test {

class PortAlias {
 public:
  PortAlias(const std::string& target, const std::string& tag);
  ~PortAlias();
  PortAlias(const PortAlias&) = delete;
  PortAlias& operator=(const PortAlias&) = delete;

  const std::string& name() const { return name_; }

 private:
  std::filesystem::path folder_;
  std::string name_;
};

}  // namespace vek::test
