/*
 * Makes images that repeat for the same size and seed, and takes the expected digest from the
 * external sha1sum program rather than computing it here.
 */
#include "support/firmware_images.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

namespace vek::test {

std::vector<std::uint8_t> image_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  // Drawn as int because the standard does not allow an 8-bit type for this distribution.
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(generator));
  return bytes;
}

std::vector<std::uint8_t> write_image(const std::filesystem::path& path, std::size_t size,
                                      std::uint32_t seed) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::vector<std::uint8_t> bytes = image_bytes(size, seed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.native());
  return bytes;
}

std::string sha1sum_of(const std::filesystem::path& path) {
  const std::string command = "sha1sum '" + path.native() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run sha1sum");
  char hex[41] = {};
  // The digest comes first in the output; a file that cannot be read yields fewer than 40
  // characters and throws, with the pipe closed by its deleter.
  if (std::fread(hex, 1, 40, pipe.get()) != 40) throw std::runtime_error("sha1sum gave no digest");
  return std::string(hex, 40);
}

// Pairs are joined in order: "da39" gives "[da, 39]". An odd last digit is dropped, and an empty
// string gives "[]".
std::string digest_list_from_hex(const std::string& hex) {
  std::string list = "[";
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (i > 0) list += ", ";
    list += hex.substr(i, 2);
  }
  return list + "]";
}

}  // namespace vek::test
