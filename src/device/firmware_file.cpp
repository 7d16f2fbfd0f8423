#include "device/firmware_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

namespace vek {

namespace {

constexpr std::uint32_t kChunkSize = 1024;

Failure<std::error_code> last_error() { return {std::error_code(errno, std::generic_category())}; }

}  // namespace

Result<void> FirmwareFile::open(const std::string& image_path) {
  // Non-blocking only so that a FIFO with an image's name cannot hang the window
  // thread in open(); it is refused just below, and regular files ignore the flag.
  UniqueFd opened(::open(image_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!opened) return last_error();

  struct stat status {};
  if (::fstat(opened.get(), &status) != 0) return last_error();
  // Only a regular file has a length worth announcing; a folder would open fine here
  // and fail on its first read.
  if (S_ISDIR(status.st_mode)) return failure(std::errc::is_a_directory);
  if (!S_ISREG(status.st_mode)) return failure(std::errc::invalid_argument);
  // The device is told the length in 32 bits; a larger image would be announced wrong.
  if (static_cast<std::uint64_t>(status.st_size) > std::numeric_limits<std::uint32_t>::max()) {
    return failure(std::errc::file_too_large);
  }

  file = std::move(opened);
  path = image_path;
  total = static_cast<std::uint32_t>(status.st_size);
  position = 0;
  return {};
}

Result<std::vector<std::uint8_t>> FirmwareFile::next_chunk() {
  if (!file) return std::vector<std::uint8_t>{};

  const std::uint32_t length = total - position < kChunkSize ? total - position : kChunkSize;
  std::vector<std::uint8_t> chunk(length);
  std::size_t filled = 0;
  while (filled < length) {
    // Reading at `position` rather than at the descriptor's offset keeps a failed chunk
    // from shifting the bytes of the next attempt.
    const ssize_t got = ::pread(file.get(), chunk.data() + filled, length - filled,
                                static_cast<off_t>(position) + static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // got == 0: the file ended early, it was shortened since it was opened.
      if (got < 0) return last_error();
      return failure(std::errc::io_error);
    }
    filled += static_cast<std::size_t>(got);
  }
  position += length;
  return chunk;
}

}  // namespace vek
