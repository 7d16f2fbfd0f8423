#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace vek {

// The firmware image being sent; the AppState keeps it for the command thread.
struct FirmwareFile {
  UniqueFd file;  // the open image, read-only; empty when none is open
  std::string path;
  std::uint32_t position = 0;  // image bytes read so far
  std::uint32_t total = 0;     // the image's length, taken when it is opened

  // Opens the image; on an error the record is unchanged.
  Result<void> open(const std::string& image_path);
  // The next 0 to 1024 bytes of the image; an error when they cannot be read in full, and
  // `position` then stays where it was.
  Result<std::vector<std::uint8_t>> next_chunk();
};

}  // namespace vek
