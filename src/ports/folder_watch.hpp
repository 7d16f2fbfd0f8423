#pragma once
// Whether anything was added to, removed from or changed in a set of folders since the
// last time it was asked, from the kernel's own notices (inotify): the way the host learns
// that serial ports and USB devices came or went without reading sysfs again.
//
// A watch belongs to the folder it was set on, not to its path: a folder mounted over (as
// /dev is in containers and some live systems), or removed and made again, leaves the old
// watch seeing nothing of the new one, and the kernel drops a watch whose folder goes
// (IN_IGNORED). So every question also looks whether each watched path still is the folder
// watched, and watches whatever is there now.
#include <sys/types.h>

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
  FolderWatch(std::vector<WatchedFolder> essential, std::vector<WatchedFolder> optional);

  // False while an essential folder cannot be watched (it is not there, or inotify is
  // not to be had); why_not() says why. Such a watch answers every question with
  // "changed", and watches again once the folder is back.
  bool watching() const { return fd_.get() >= 0 && why_not_.empty(); }
  const std::string& why_not() const { return why_not_; }

  // True when something happened in a watched folder since the last call, a watched
  // folder was replaced, or an essential one cannot be watched (and on the first call,
  // which has nothing to compare with). Never waits.
  bool changed();

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Watch {
    std::filesystem::path path;
    Identity identity;
  };

  // Watches the folder (and its subfolders, where asked); false when the folder itself
  // cannot be watched.
  bool add(const WatchedFolder& folder);
  bool add(const std::filesystem::path& folder);
  bool is_watched(const std::filesystem::path& folder) const;
  // Reads the kernel's notices; true when there was any.
  bool read_events();
  // Forgets the watches whose path is no longer the folder they were set on; true when
  // there was any.
  bool forget_replaced_folders();
  // Watches the essential folders that are not watched; why_not_ says which cannot be.
  void watch_essential_folders();
  void watch_optional_folders();

  UniqueFd fd_;
  std::vector<WatchedFolder> essential_;
  std::vector<WatchedFolder> optional_;
  std::map<int, Watch> watched_;  // by watch descriptor
  std::string why_not_;
  bool asked_ = false;
};

}  // namespace vek
