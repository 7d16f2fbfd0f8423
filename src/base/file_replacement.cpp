#include "base/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/unique_fd.hpp"

namespace vek {

namespace {

Failure<Error> failed(int error_number) {
  return failure(Error(std::error_code(error_number, std::system_category()), std::strerror(error_number)));
}

// The umask can be read only by setting it, for every thread at once: files that GTK's,
// GIO's or WebKit's threads made in between would get none. So it is read once, while the
// process still has one thread (before main), where /proc cannot tell it without a change.
mode_t startup_umask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}
const mode_t kStartupUmask = startup_umask();

// Where the bytes go: a symbolic link is followed to the file it names (which may not
// exist yet), so that the link stays a link and its file gets the new content.
std::filesystem::path final_target(std::filesystem::path path) {
  // As many links as the kernel follows before it says ELOOP.
  for (int links = 0; links < 40; ++links) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
    const std::filesystem::path to = std::filesystem::read_symlink(path, error);
    if (error) return path;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  return path;
}

// The target's own permissions when it exists (as writing into it would leave them: no
// set-user or set-group bit), else the usual ones for a new file.
mode_t permissions_for(const std::filesystem::path& target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) return status.st_mode & 0777;
  return 0666 & ~kStartupUmask;
}

}  // namespace

Result<void> replace_file(const std::string& target_name, std::string_view bytes) {
  const std::filesystem::path path = final_target(target_name);
  const std::string target = path.string();
  if (path.filename().empty()) return failed(EISDIR);
  // Hidden beside the target, so that a file browser does not show it half written.
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file) return failed(errno);
  const auto give_up = [&](int error_number) {
    file.reset();
    ::unlink(temporary.c_str());
    return failed(error_number);
  };
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t written = ::write(file.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return give_up(written < 0 ? errno : EIO);
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fchmod(file.get(), permissions_for(path)) != 0) return give_up(errno);
  if (::fsync(file.get()) != 0) return give_up(errno);
  if (::close(file.release()) != 0) return give_up(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return give_up(errno);
  return {};
}

}  // namespace vek
