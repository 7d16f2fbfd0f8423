/*
 * Turns a path into a lock file's bytes and write time, and, separately, such bytes into a process
 * number. Reading reports failure through fields left empty, so a caller checks for content before
 * parsing it. Neither step asks whether the process still lives.
 */
#include "ports/lock_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/unique_fd.hpp"

namespace vek {

namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_text(char c) { return is_blank(c) || std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

}  // namespace

std::optional<pid_t> lock_file_process(std::string_view content) {
  // Four bytes alone do not decide: "123\n" is read as text, while 1234 as a little-endian int (D2
  // 04 00 00) fails is_text and is copied out.
  if (content.size() == sizeof(int) && !std::all_of(content.begin(), content.end(), is_text)) {
    int binary = 0;
    std::memcpy(&binary, content.data(), sizeof binary);
    return binary > 0 ? std::optional<pid_t>(binary) : std::nullopt;
  }
  const std::size_t first =
      static_cast<std::size_t>(std::find_if_not(content.begin(), content.end(), is_blank) - content.begin());
  const char* const end = content.data() + content.size();
  pid_t pid = 0;
  // from_chars skips no blanks itself, hence the offset; empty or all-blank content leaves an
  // empty range, which it reports as an error.
  const auto [stop, error] = std::from_chars(content.data() + first, end, pid);
  if (error != std::errc() || pid <= 0) return std::nullopt;
  // Blanks may follow the number, nothing else.
  const std::string_view rest(stop, static_cast<std::size_t>(end - stop));
  if (!std::all_of(rest.begin(), rest.end(), is_blank)) return std::nullopt;
  return pid;
}

LockFileRead read_lock_file(const std::filesystem::path& file) {
  LockFileRead read;
  // Without following a link, and without waiting for a writer should it be a pipe.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP) read.not_a_lock = kind_of(S_IFLNK);
    return read;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return read;
  // Asked of the open descriptor, so the answer holds for the file read below even if the name is
  // replaced meanwhile.
  if (!S_ISREG(info.st_mode)) {
    read.not_a_lock = kind_of(info.st_mode);
    return read;
  }
  char bytes[kLockFileBytesRead];
  // A longer file is cut silently; an empty one gives an empty string, not absent content.
  const ssize_t got = ::read(fd.get(), bytes, sizeof bytes);
  if (got < 0) return read;
  read.content = std::string(bytes, static_cast<std::size_t>(got));
  read.written_at = info.st_mtime;
  return read;
}

}  // namespace vek
