#pragma once
// The UUCP lock files that careful programs leave beside a port they use (LCK..ttyUSB0 in
// /run/lock or /var/lock), read so that nothing in the lock folder can block or fool the
// look: the folder is writable by every local user, so what lies there under a lock's name
// may be a named pipe (whose read would wait for a writer for ever), a link to a terminal
// or to anything else, a file of any size, or a lock left by a process long gone.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

// How much of a lock file is read: its number takes eleven bytes as text, four as binary.
inline constexpr std::size_t kLockFileBytesRead = 32;

// The process number a lock file's content names, or none. The content is text (the number
// with blanks of any kind around it: "      1234\n", "\t12\n", "12\r\n"), or, from old
// programs, four bytes of a binary int: four bytes that are not all digits and blanks, since
// no process number comes near 0x09090909.
std::optional<pid_t> lock_file_process(std::string_view content);

// What lies in the lock folder under a port's lock name.
struct LockFileRead {
  // Its content, read without waiting: at most kLockFileBytesRead bytes of a regular file,
  // opened without following a link.
  std::optional<std::string> content;
  // Why there is a file but no lock ("a named pipe", "a symbolic link"...): empty where
  // there is a lock file, or no file at all.
  std::string not_a_lock;
  // When the lock file was last written, in the realtime clock's seconds.
  std::optional<time_t> written_at;
};
LockFileRead read_lock_file(const std::filesystem::path& file);

}  // namespace vek
