// The two text forms written from a VekSettings: JSON for the page and the one-line
// diagnostic form for standard output.
#include <nlohmann/json.hpp>
#include <string>

#include "base/quoted_text.hpp"
#include "device/settings.hpp"

namespace vek {

std::string VekSettings::to_json() const {
  // ordered_json keeps the members in field order; a name that is not valid UTF-8 (it
  // cannot come from the page, whose JSON reader rejects it) is written with U+FFFD
  // rather than failing.
  const nlohmann::ordered_json object = {
      {"firing_mode", firing_mode}, {"wifi_mode", wifi_mode}, {"name", name}};
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string VekSettings::to_string() const {
  return "VekSettings { firing_mode: " + std::to_string(firing_mode) +
         ", wifi_mode: " + std::to_string(wifi_mode) + ", name: " + quoted_text(name, QuotedFor::diagnostics) + " }";
}

}  // namespace vek
