#include "ports/port_users.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "base/diagnostics.hpp"
#include "ports/lock_file.hpp"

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

// A process's state and when it started, from /proc/PID/stat: the state is the first field
// after the command name (which may hold spaces and parentheses, so the last ')' ends it),
// the start the twentieth after it, in clock ticks since the system booted.
struct ProcessStat {
  char state = '?';
  std::optional<unsigned long long> started_ticks;
};

std::optional<ProcessStat> stat_of(const std::filesystem::path& processes, pid_t pid) {
  std::ifstream in(processes / std::to_string(pid) / "stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  ProcessStat stat;
  fields >> stat.state;
  std::string field;
  for (int skipped = 0; skipped < 18 && fields >> field; ++skipped) {
  }
  unsigned long long started = 0;
  if (fields >> started) stat.started_ticks = started;
  return stat;
}

// When the system booted, in the realtime clock's seconds (/proc/stat's btime).
std::optional<time_t> boot_time(const std::filesystem::path& processes) {
  std::ifstream in(processes / "stat");
  for (std::string word; in >> word;) {
    long long seconds = 0;
    if (word == "btime" && in >> seconds) return static_cast<time_t>(seconds);
  }
  return std::nullopt;
}

// Whether the process a lock names still holds what it locked: it lives and is no zombie
// (whose descriptors are closed already), it is not the system's first process (init
// locks no port: such a lock is left over or made up), and it started before the lock
// was written (a process that got the number later holds nothing).
bool holds_lock(pid_t pid, std::optional<time_t> written_at, const PortUserPlaces& places) {
  if (pid == 1 || pid == ::getpid()) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  const auto stat = stat_of(places.processes, pid);
  if (!stat) return true;  // alive, but not to be looked at more closely
  if (stat->state == 'Z' || stat->state == 'X') return false;
  const auto booted = boot_time(places.processes);
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (!stat->started_ticks || !booted || !written_at || ticks <= 0) return true;
  const auto started = *booted + static_cast<time_t>(*stat->started_ticks / static_cast<unsigned long long>(ticks));
  // A second's leeway: the boot time and the file's time are whole seconds.
  return started <= *written_at + 1;
}

// Says once for each file and kind that what lies under a lock's name is no lock.
void say_not_a_lock(const std::filesystem::path& file, const std::string& kind) {
  static std::mutex mutex;  // discovery asks its candidates on threads of their own
  static std::set<std::pair<std::string, std::string>> said;
  {
    std::lock_guard lock(mutex);
    if (!said.emplace(file.string(), kind).second) return;
  }
  log_line(file.string() + " is " + kind + ", no lock file: not counted as a lock");
}

std::optional<pid_t> locked_by(const std::string& port_name, const PortUserPlaces& places) {
  const std::string lock_name = "LCK.." + std::filesystem::path(port_name).filename().string();
  for (const std::filesystem::path& folder : places.lock_folders) {
    const LockFileRead read = read_lock_file(folder / lock_name);
    if (!read.not_a_lock.empty()) say_not_a_lock(folder / lock_name, read.not_a_lock);
    if (!read.content) continue;
    const auto holder = lock_file_process(*read.content);
    if (holder && holds_lock(*holder, read.written_at, places)) return holder;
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
    // The descriptor's link names the file it has open, whatever name it was opened by.
    // Only a device node is looked at more closely: the link's text costs the file's own
    // file system nothing, where a look at the file itself would wait on a hung network or
    // FUSE mount.
    char target_name[64];
    const ssize_t named = ::readlinkat(fds.get(), entry->d_name, target_name, sizeof target_name);
    if (named <= 0 || std::string_view(target_name, static_cast<std::size_t>(named)).substr(0, 5) != "/dev/") continue;
    struct stat target {};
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
