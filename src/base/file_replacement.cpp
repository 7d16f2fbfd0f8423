#include "base/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/unique_fd.hpp"

namespace vek {

namespace {

Failure<Error> failed(int error_number) {
  return failure(Error(std::error_code(error_number, std::system_category()), std::strerror(error_number)));
}

mode_t usual_permissions() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

Result<void> replace_file(const std::string& target, std::string_view bytes) {
  const std::filesystem::path path(target);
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
  if (::fchmod(file.get(), usual_permissions()) != 0) return give_up(errno);
  if (::fsync(file.get()) != 0) return give_up(errno);
  if (::close(file.release()) != 0) return give_up(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return give_up(errno);
  return {};
}

}  // namespace vek
