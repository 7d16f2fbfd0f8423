#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vek {

// The settings block as it travels between host and device: four bytes, the firing and
// WiFi modes in the last two.
inline constexpr std::size_t kSettingsBlockSize = 4;

// The device's settings as the program knows them.
struct VekSettings {
  std::uint8_t firing_mode = 0;
  std::uint8_t wifi_mode = 0;
  std::string name;  // never sent to the device

  // Compact JSON, keys in field order: {"firing_mode":1,"wifi_mode":0,"name":""}.
  std::string to_json() const;
  // Strict JSON: the object form (any member order, unknown members skipped) or the
  // three-element array form. The error (std::errc::invalid_argument) says what is wrong.
  static Result<VekSettings> from_json(std::string_view text);
  // VekSettings { firing_mode: 1, wifi_mode: 0, name: "" }
  std::string to_string() const;

  bool operator==(const VekSettings&) const = default;
};

}  // namespace vek
