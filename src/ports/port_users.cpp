#include "ports/port_users.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <utility>

namespace vek {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// A listing of the open folder, on a descriptor of its own (the listing closes it).
Dir list(int folder_fd) {
  UniqueFd copy(::dup(folder_fd));
  if (!copy) return nullptr;
  Dir listing(::fdopendir(copy.get()));
  if (listing) copy.release();
  return listing;
}

std::optional<pid_t> process_number(const char* text) {
  pid_t pid = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, pid);
  if (error != std::errc() || stop != end || pid <= 0) return std::nullopt;
  return pid;
}

std::string program_of(const std::filesystem::path& processes, pid_t pid) {
  std::ifstream in(processes / std::to_string(pid) / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A UUCP lock file holds the process number as text (ten columns and a line feed), or, from
// old programs, as a binary int. Four bytes that are not all text are the int: any of its
// bytes may read as a digit, but not all four, as no process number comes near 0x20202020.
std::optional<pid_t> lock_holder(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char bytes[32] = {};
  in.read(bytes, sizeof bytes - 1);
  const auto got = static_cast<std::size_t>(in.gcount());
  const auto is_text = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == ' ' || c == '\n'; };
  if (got == sizeof(int) && !std::all_of(bytes, bytes + got, is_text)) {
    int binary = 0;
    std::memcpy(&binary, bytes, sizeof binary);
    return binary > 0 ? std::optional<pid_t>(binary) : std::nullopt;
  }
  std::string text(bytes, got);
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_first_not_of("0123456789", first) - first);
  return process_number(text.c_str());
}

std::optional<pid_t> locked_by(const std::string& port_name, const PortUserPlaces& places) {
  const std::string lock_name = "LCK.." + std::filesystem::path(port_name).filename().string();
  for (const std::filesystem::path& folder : places.lock_folders) {
    const auto holder = lock_holder(folder / lock_name);
    if (holder && *holder != ::getpid() && alive(*holder)) return holder;
  }
  return std::nullopt;
}

// The port's character device, when the name leads to one.
std::optional<dev_t> device_of(const std::string& port_name) {
  struct stat port {};
  if (::stat(port_name.c_str(), &port) != 0 || !S_ISCHR(port.st_mode)) return std::nullopt;
  return port.st_rdev;
}

// Which of the devices the process has open, added to `holders` where no other process was
// found holding it yet.
void note_holders(int processes_fd, const char* pid_text, pid_t pid, std::map<dev_t, std::optional<pid_t>>& holders) {
  const std::string folder = std::string(pid_text) + "/fd";
  const UniqueFd fds(::openat(processes_fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fds) return;  // another user's process, or one that has just ended
  const Dir listing = list(fds.get());
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_name[0] == '.') continue;
    struct stat target {};
    // The descriptor's link leads to the file it has open, whatever name it was opened by.
    if (::fstatat(fds.get(), entry->d_name, &target, 0) != 0 || !S_ISCHR(target.st_mode)) continue;
    const auto device = holders.find(target.st_rdev);
    if (device != holders.end() && !device->second) device->second = pid;
  }
}

// For each device, a process other than this one that has it open: one pass over the
// processes for all of them.
std::map<dev_t, std::optional<pid_t>> holders_of(const std::vector<dev_t>& devices, const PortUserPlaces& places) {
  std::map<dev_t, std::optional<pid_t>> holders;
  for (const dev_t device : devices) holders.emplace(device, std::nullopt);
  if (holders.empty()) return holders;
  const UniqueFd processes(::open(places.processes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!processes) return holders;
  const Dir listing = list(processes.get());
  if (!listing) return holders;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing.get())) {
    const auto pid = process_number(entry->d_name);
    if (!pid || *pid == self) continue;
    note_holders(processes.get(), entry->d_name, *pid, holders);
  }
  return holders;
}

}  // namespace

PortUserLook::PortUserLook(std::string port_name, PortUserPlaces places)
    : port_name_(std::move(port_name)),
      places_(std::move(places)),
      device_(device_of(port_name_)),
      watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  // The watch is on the device node itself (a symbolic link is followed), which every name
  // of it reaches.
  if (watch_ && ::inotify_add_watch(watch_.get(), port_name_.c_str(), IN_OPEN | IN_CLOSE) < 0) watch_.reset();
}

std::vector<PortUserLook> PortUserLook::at(const std::vector<std::string>& port_names, const PortUserPlaces& places) {
  // Watched first, then looked at: an open during the look is not missed.
  std::vector<PortUserLook> looks;
  std::vector<dev_t> devices;
  for (const std::string& name : port_names) {
    looks.emplace_back(PortUserLook(name, places));
    if (looks.back().device_) devices.push_back(*looks.back().device_);
  }
  const auto holders = holders_of(devices, places);
  for (PortUserLook& look : looks) {
    if (look.device_) look.opened_by_ = holders.at(*look.device_);
  }
  return looks;
}

bool PortUserLook::changed_since() {
  if (!watch_) return true;
  bool changed = false;
  alignas(inotify_event) char events[4096];
  while (::read(watch_.get(), events, sizeof events) > 0) changed = true;
  return changed;
}

std::optional<PortUser> PortUserLook::now() {
  auto pid = locked_by(port_name_, places_);
  if (!pid) {
    if (changed_since() && device_) opened_by_ = holders_of({*device_}, places_).at(*device_);
    pid = opened_by_;
  }
  if (!pid) return std::nullopt;
  return PortUser{*pid, program_of(places_.processes, *pid)};
}

}  // namespace vek
