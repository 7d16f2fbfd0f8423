#pragma once
// The settings record's JSON text as the host writes it (and the page sends it back), for
// the tests that need one: made from the record, so that no test writes it by hand.
#include <cstdint>
#include <string>
#include <utility>

#include "device/settings.hpp"

namespace vek::test {

inline std::string settings_json(std::uint8_t firing_mode = 0, std::uint8_t wifi_mode = 0, std::string name = {}) {
  return VekSettings{firing_mode, wifi_mode, std::move(name)}.to_json();
}

// The page's command that saves the record.
inline std::string writesettings_command(std::uint8_t firing_mode = 0, std::uint8_t wifi_mode = 0) {
  return "writesettings:" + settings_json(firing_mode, wifi_mode);
}

}  // namespace vek::test
