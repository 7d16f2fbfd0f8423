#pragma once
// Whether anything was added to, removed from or changed in a set of folders since the
// last time it was asked, from the kernel's own notices (inotify): the way the host learns
// that serial ports and USB devices came or went without reading sysfs again.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"

namespace vek {

struct WatchedFolder {
  std::filesystem::path path;
  // Its subfolders too, one level down, as /dev/bus/usb keeps a folder per bus.
  bool with_subfolders = false;
};

class FolderWatch {
 public:
  // `essential` folders must be watched for the answers to mean anything; `optional`
  // ones are watched when they exist (and from when they appear).
  FolderWatch(const std::vector<WatchedFolder>& essential, std::vector<WatchedFolder> optional);

  // False when the essential folders could not be watched; why_not() says why. Such a
  // watch answers every question with "changed".
  bool watching() const { return fd_.get() >= 0; }
  const std::string& why_not() const { return why_not_; }

  // True when something happened in a watched folder since the last call (and on the
  // first call, which has nothing to compare with). Never waits.
  bool changed();

 private:
  void watch_optional_folders();
  bool add(const WatchedFolder& folder);
  bool add(const std::filesystem::path& folder);

  UniqueFd fd_;
  std::vector<WatchedFolder> optional_;
  std::map<int, std::filesystem::path> watched_;  // by watch descriptor
  std::string why_not_;
  bool asked_ = false;
};

}  // namespace vek
