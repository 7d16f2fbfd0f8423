#pragma once
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "vek/device/unique_fd.hpp"

namespace vek {

// The firmware image being sent; it lives in the window's user data.
struct FirmwareFile {
  UniqueFd file;  // the open image, read-only; empty when none is open
  std::string path;
  std::uint32_t position = 0;  // image bytes read so far
  std::uint32_t total = 0;     // the image's length, taken when it is opened

  struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::error_code error;  // set when the chunk could not be read in full
  };

  // Opens the image; on an error the record is unchanged.
  std::error_code open(const std::string& image_path);
  // The next 0 to 1024 bytes of the image.
  Chunk next_chunk();
};

}  // namespace vek
