// The two text forms written from a VekSettings: JSON for the page and the one-line
// diagnostic form for standard output.
#include <nlohmann/json.hpp>
#include <string>

#include "base/hex_format.hpp"
#include "base/utf8.hpp"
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

namespace {

// Quoted, with every control character (C0, DEL and C1) escaped, so that one record is
// always one readable line.
std::string quoted_for_diagnostics(std::string_view text) {
  const std::string valid = to_valid_utf8(text);
  std::string out = "\"";
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00" + hex2(c);
    } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      // U+0080..U+009F: in valid UTF-8 a 0xC2 lead is always followed by 0x80..0xBF.
      out += "\\u00" + hex2(static_cast<unsigned char>(valid[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string VekSettings::to_string() const {
  return "VekSettings { firing_mode: " + std::to_string(firing_mode) +
         ", wifi_mode: " + std::to_string(wifi_mode) + ", name: " + quoted_for_diagnostics(name) + " }";
}

}  // namespace vek
