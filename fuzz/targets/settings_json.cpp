// The settings record travels to the page as JSON and comes back edited. Whatever text
// from_json accepts must be JSON in the first place, must carry the values the record
// holds, and must survive to_json then from_json unchanged; to_json must write the one
// compact form the page expects.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "device/settings.hpp"
#include "fuzz_check.hpp"

using vek::fuzz::require;

namespace {

// The compact form, written independently with the JSON library: its string escapes are
// the ones the record uses (two-character escapes for \b \f \n \r \t, \u00xx for other
// control characters, everything else as it is).
std::string compact_form(const vek::VekSettings& settings) {
  std::string name;
  try {
    name = nlohmann::json(settings.name).dump();
  } catch (const nlohmann::json::type_error&) {
    require(false, "the name is well-formed UTF-8");
  }
  return "{\"firing_mode\":" + std::to_string(settings.firing_mode) +
         ",\"wifi_mode\":" + std::to_string(settings.wifi_mode) + ",\"name\":" + name + "}";
}

const nlohmann::json& field(const nlohmann::json& value, const char* key, std::size_t index) {
  if (value.is_object()) {
    require(value.contains(key), "an accepted object holds every field");
    return value.at(key);
  }
  return value.at(index);
}

void check_matches_json(std::string_view text, const vek::VekSettings& settings) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::out_of_range&) {
    return;  // a number too large for a double in a skipped member: valid JSON all the same
  } catch (const nlohmann::json::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    require(false, "accepted text is JSON");
  }
  require(value.is_object() || (value.is_array() && value.size() == 3),
          "accepted text is an object or a three-element array");
  const nlohmann::json& firing = field(value, "firing_mode", 0);
  const nlohmann::json& wifi = field(value, "wifi_mode", 1);
  const nlohmann::json& name = field(value, "name", 2);
  // Integers only: "1.0" and "1e0" are errors, although they equal 1.
  require(firing.is_number_integer() && firing.get<std::int64_t>() == settings.firing_mode, "firing_mode is the text's");
  require(wifi.is_number_integer() && wifi.get<std::int64_t>() == settings.wifi_mode, "wifi_mode is the text's");
  require(name.is_string() && name.get_ref<const std::string&>() == settings.name, "name is the text's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vek::fuzz::as_text(data, size);
  const auto result = vek::VekSettings::from_json(text);
  if (!result) {
    require(!result.error().detail().empty(), "a rejection says why");
    return 0;
  }
  const vek::VekSettings& settings = *result;
  check_matches_json(text, settings);

  const std::string json = settings.to_json();
  require(json == compact_form(settings), "to_json writes the compact form");
  const auto again = vek::VekSettings::from_json(json);
  require(again.has_value(), "from_json accepts what to_json wrote");
  require(*again == settings, "to_json then from_json gives the record back");
  return 0;
}
