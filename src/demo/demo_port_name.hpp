#pragma once
// A port name for the simulated VEK that discovery takes for a USB-serial bridge.
// Pseudo-terminals are named /dev/pts/N, which discovery rightly passes over, so the demo
// gives its terminal a second name: a symbolic link that the serial code opens like any
// port. Where /dev is writable (root) the link is /dev/ttyUSB-demo-<pid>, as a Linux
// bridge would be named; otherwise it is cu.SLAB_USBtoUART in a private temporary folder,
// as macOS names this very bridge. Either way the link goes with this object.
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.hpp"

namespace vek::demo {

class DemoPortName {
 public:
  // The link to the terminal, or why neither kind of link could be made.
  static Result<std::unique_ptr<DemoPortName>> create(const std::string& terminal_path);
  ~DemoPortName();
  DemoPortName(const DemoPortName&) = delete;
  DemoPortName& operator=(const DemoPortName&) = delete;

  const std::string& name() const { return name_; }

 private:
  DemoPortName(std::filesystem::path link, std::filesystem::path private_folder);

  std::filesystem::path link_;
  std::filesystem::path private_folder_;  // empty for the link in /dev
  std::string name_;
};

// Links in /dev left by demos that were killed before they could remove them.
void remove_abandoned_demo_links(const std::filesystem::path& device_folder = "/dev");

}  // namespace vek::demo
