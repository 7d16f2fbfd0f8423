#include "ports/usb_devices.hpp"

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace vek {

namespace {

// The first word of a sysfs attribute file; empty when it cannot be read.
std::string read_word(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  in >> text;
  return text;
}

// sysfs writes the identifiers as four hexadecimal digits and a line feed.
std::optional<std::uint16_t> read_identifier(const std::filesystem::path& file) {
  const std::string text = read_word(file);
  if (text.empty()) return std::nullopt;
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

std::string usb_plugging_of_port(const std::string& port_name, const std::filesystem::path& ttys) {
  std::error_code error;
  const std::string tty = std::filesystem::path(port_name).filename().string();
  if (tty.empty()) return {};
  // The tty's device is the USB interface's child; the USB device is the first folder up
  // that carries bus and device numbers.
  std::filesystem::path folder = std::filesystem::canonical(ttys / tty / "device", error);
  if (error) return {};
  for (; folder.has_relative_path(); folder = folder.parent_path()) {
    const std::string bus = read_word(folder / "busnum");
    const std::string device = read_word(folder / "devnum");
    if (!bus.empty() && !device.empty()) return folder.string() + " " + bus + ":" + device;
  }
  return {};
}

}  // namespace vek
