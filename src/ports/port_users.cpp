#include "ports/port_users.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>

#include "base/unique_fd.hpp"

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
// old programs, as a binary int.
std::optional<pid_t> lock_holder(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char bytes[32] = {};
  in.read(bytes, sizeof bytes - 1);
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got == sizeof(int) && !std::isdigit(static_cast<unsigned char>(bytes[0])) && bytes[0] != ' ') {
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

// Whether any of the process's descriptors is the port's character device.
bool has_open(int processes_fd, const char* pid_text, dev_t port) {
  const std::string folder = std::string(pid_text) + "/fd";
  const UniqueFd fds(::openat(processes_fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fds) return false;  // another user's process, or one that has just ended
  const Dir listing = list(fds.get());
  if (!listing) return false;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_name[0] == '.') continue;
    struct stat target {};
    // The descriptor's link leads to the file it has open, whatever name it was opened by.
    if (::fstatat(fds.get(), entry->d_name, &target, 0) == 0 && S_ISCHR(target.st_mode) && target.st_rdev == port) {
      return true;
    }
  }
  return false;
}

std::optional<pid_t> opened_by(const std::string& port_name, const PortUserPlaces& places) {
  struct stat port {};
  if (::stat(port_name.c_str(), &port) != 0 || !S_ISCHR(port.st_mode)) return std::nullopt;
  const UniqueFd processes(::open(places.processes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!processes) return std::nullopt;
  const Dir listing = list(processes.get());
  if (!listing) return std::nullopt;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing.get())) {
    const auto pid = process_number(entry->d_name);
    if (!pid || *pid == self) continue;
    if (has_open(processes.get(), entry->d_name, port.st_rdev)) return pid;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PortUser> port_user(const std::string& port_name, const PortUserPlaces& places) {
  auto pid = locked_by(port_name, places);
  if (!pid) pid = opened_by(port_name, places);
  if (!pid) return std::nullopt;
  return PortUser{*pid, program_of(places.processes, *pid)};
}

}  // namespace vek
