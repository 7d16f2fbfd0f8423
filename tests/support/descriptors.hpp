#pragma once
// This process's open file descriptors, for tests that show nothing is left open.
#include <filesystem>
#include <vector>

namespace vek::test {

// What each open descriptor refers to (a file's path, or "pipe:[...]" and the like).
inline std::vector<std::filesystem::path> open_descriptors() {
  std::vector<std::filesystem::path> open;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    open.push_back(std::filesystem::read_symlink(entry.path(), unreadable));
  }
  return open;
}

// How many of them are open on the file.
inline std::size_t descriptors_open_on(const std::filesystem::path& file) {
  std::size_t count = 0;
  for (const auto& target : open_descriptors()) count += target == std::filesystem::absolute(file);
  return count;
}

}  // namespace vek::test
