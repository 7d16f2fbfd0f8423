#include "device/firmware_search.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/diagnostics.hpp"
#include "base/utf8.hpp"

namespace vek {

namespace {

constexpr std::string_view kFolder = "firmware";
constexpr std::string_view kPrefix = "wifi_vek";
constexpr std::string_view kSuffix = ".bin";

bool is_image_name(std::string_view name) {
  return name.size() >= kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

}  // namespace

std::optional<std::string> find_firmware_file() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entry(fs::path(kFolder), error);
  // The listing is taken as the platform yields it: with two matching images the
  // first one listed wins, whatever their names.
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().native();
    if (!is_valid_utf8(name) || !is_image_name(name)) continue;
    std::string path = entry->path().native();
    if (!is_valid_utf8(path)) continue;
    log_line(path);
    return path;
  }
  return std::nullopt;
}

}  // namespace vek
