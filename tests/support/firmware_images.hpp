#pragma once
// Firmware image files for tests, with contents that differ from chunk to chunk so that
// a dropped, repeated or reordered chunk shows in the bytes and the digest.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vek::test {

std::vector<std::uint8_t> image_bytes(std::size_t size, std::uint32_t seed = 1);
// Writes the bytes to the path (its folder is created) and returns them.
std::vector<std::uint8_t> write_image(const std::filesystem::path& path, std::size_t size,
                                      std::uint32_t seed = 1);
// The SHA-1 of the file as `sha1sum` prints it (40 lower-case hexadecimal digits).
std::string sha1sum_of(const std::filesystem::path& path);
// "[da, 39, ...]" from 40 hexadecimal digits, the form of the checksum line.
std::string digest_list_from_hex(const std::string& hex);

}  // namespace vek::test
