#include "ports/usb_devices.hpp"

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace vek {

namespace {

// sysfs writes the identifiers as four hexadecimal digits and a line feed.
std::optional<std::uint16_t> read_identifier(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text)) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool usb_device_present(std::uint16_t vendor_id, std::uint16_t product_id, const std::filesystem::path& devices) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(devices, error), end; !error && entry != end;
       entry.increment(error)) {
    if (read_identifier(entry->path() / "idVendor") == vendor_id &&
        read_identifier(entry->path() / "idProduct") == product_id) {
      return true;
    }
  }
  return false;
}

}  // namespace vek
