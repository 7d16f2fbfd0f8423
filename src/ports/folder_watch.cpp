#include "ports/folder_watch.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace vek {

namespace {

// Entries made, removed or renamed, their attributes (udev gives a new port its group
// after the kernel made it), and the folder itself going.
constexpr std::uint32_t kEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatch::FolderWatch(std::vector<WatchedFolder> essential, std::vector<WatchedFolder> optional)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), essential_(std::move(essential)), optional_(std::move(optional)) {
  if (!fd_) {
    why_not_ = std::string("inotify: ") + std::strerror(errno);
    return;
  }
  watch_essential_folders();
  watch_optional_folders();
}

bool FolderWatch::add(const std::filesystem::path& folder) {
  // The kernel gives a folder that is watched already its old descriptor back.
  const int descriptor = ::inotify_add_watch(fd_.get(), folder.c_str(), kEvents);
  if (descriptor < 0) return false;
  struct stat status {};
  // Taken after the watch was set: should the folder be replaced in between, the next
  // question finds the identities differ and watches again.
  if (::stat(folder.c_str(), &status) != 0) status = {};
  watched_[descriptor] = {folder, {status.st_dev, status.st_ino}};
  return true;
}

bool FolderWatch::add(const WatchedFolder& folder) {
  if (!add(folder.path)) return false;
  if (!folder.with_subfolders) return true;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder.path, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code kind;
    if (entry->is_directory(kind) && !entry->is_symlink(kind) && !is_watched(entry->path())) add(entry->path());
  }
  return true;
}

bool FolderWatch::is_watched(const std::filesystem::path& folder) const {
  for (const auto& [descriptor, watch] : watched_) {
    if (watch.path == folder) return true;
  }
  return false;
}

void FolderWatch::watch_essential_folders() {
  why_not_.clear();
  for (const WatchedFolder& folder : essential_) {
    if (is_watched(folder.path) || add(folder)) continue;
    if (why_not_.empty()) why_not_ = folder.path.string() + ": " + std::strerror(errno);
  }
}

void FolderWatch::watch_optional_folders() {
  for (const WatchedFolder& folder : optional_) {
    if (!is_watched(folder.path)) {
      add(folder);
    } else if (folder.with_subfolders) {
      add(folder);  // its subfolders that appeared since
    }
  }
}

bool FolderWatch::read_events() {
  bool happened = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: nothing more
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (!watched_.contains(event->wd)) {
        // The last word of a watch this program took away itself (its folder was
        // replaced) is no news. Any other event the watch cannot place may hide any
        // change: IN_Q_OVERFLOW (descriptor -1) says the kernel dropped notices.
        if (!(event->mask & IN_IGNORED)) happened = true;
        continue;
      }
      happened = true;
      if (event->mask & IN_IGNORED) watched_.erase(event->wd);  // its folder went
    }
  }
  return happened;
}

bool FolderWatch::forget_replaced_folders() {
  bool replaced = false;
  for (auto watch = watched_.begin(); watch != watched_.end();) {
    struct stat status {};
    const bool there = ::stat(watch->second.path.c_str(), &status) == 0;
    if (there && Identity{status.st_dev, status.st_ino} == watch->second.identity) {
      ++watch;
      continue;
    }
    // Mounted over, or removed (and perhaps made again): the watch sees nothing of what
    // is at its path now.
    ::inotify_rm_watch(fd_.get(), watch->first);
    watch = watched_.erase(watch);
    replaced = true;
  }
  return replaced;
}

bool FolderWatch::changed() {
  if (!fd_) return true;
  bool happened = !asked_;
  asked_ = true;
  // Notices first: a folder that went leaves its IN_IGNORED among them.
  if (read_events()) happened = true;
  if (forget_replaced_folders()) happened = true;
  const bool was_watching = watching();
  watch_essential_folders();
  if (watching() && !was_watching) happened = true;
  // A folder that appeared since (a new USB bus, /dev/bus/usb itself, or one that was
  // replaced) is watched from now on.
  if (happened) watch_optional_folders();
  // Where an essential folder cannot be watched, nothing can be trusted to stay as it was.
  return happened || !watching();
}

}  // namespace vek
