#include "ports/folder_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vek {

namespace {

// Entries made, removed or renamed, their attributes (udev gives a new port its group
// after the kernel made it), and the folder itself going.
constexpr std::uint32_t kEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatch::FolderWatch(const std::vector<WatchedFolder>& essential, std::vector<WatchedFolder> optional)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), optional_(std::move(optional)) {
  if (!fd_) {
    why_not_ = std::string("inotify: ") + std::strerror(errno);
    return;
  }
  for (const WatchedFolder& folder : essential) {
    if (!add(folder)) {
      why_not_ = folder.path.string() + ": " + std::strerror(errno);
      fd_.reset();
      return;
    }
  }
  watch_optional_folders();
}

bool FolderWatch::add(const std::filesystem::path& folder) {
  // The kernel gives a folder that is watched already its old descriptor back.
  const int descriptor = ::inotify_add_watch(fd_.get(), folder.c_str(), kEvents);
  if (descriptor < 0) return false;
  watched_[descriptor] = folder;
  return true;
}

bool FolderWatch::add(const WatchedFolder& folder) {
  if (!add(folder.path)) return false;
  if (!folder.with_subfolders) return true;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder.path, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code kind;
    if (entry->is_directory(kind) && !entry->is_symlink(kind)) add(entry->path());
  }
  return true;
}

void FolderWatch::watch_optional_folders() {
  for (const WatchedFolder& folder : optional_) add(folder);
}

bool FolderWatch::changed() {
  if (!watching()) return true;
  bool happened = !asked_;
  asked_ = true;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: nothing more
    happened = true;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_IGNORED) watched_.erase(event->wd);  // its folder went
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // A folder that appeared since (a new USB bus, /dev/bus/usb itself, or one that was
  // removed and made again) is watched from now on.
  if (happened) watch_optional_folders();
  return happened;
}

}  // namespace vek
