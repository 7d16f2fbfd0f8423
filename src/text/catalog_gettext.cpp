// The sentences' translations from gettext's catalogs.
#include <libintl.h>

#include <atomic>
#include <filesystem>

#include "text/catalog.hpp"
#include "text/gettext_catalogs.hpp"

namespace vek {

namespace {
// Set once, before the window and its threads.
std::atomic<bool> translated_on{false};
}  // namespace

void use_translations(const std::string& folder) {
  if (::bindtextdomain(VEK_TEXT_DOMAIN, folder.c_str()) == nullptr) return;
  ::bind_textdomain_codeset(VEK_TEXT_DOMAIN, "UTF-8");
  translated_on = true;
}

std::string catalogs_of_this_program() {
  std::error_code error;
  const auto beside = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "locale";
  if (!error && std::filesystem::is_directory(beside, error)) return beside.string();
  return VEK_INSTALLED_CATALOGS;
}

namespace catalog {

// The English texts are literals, so each ends as a C string does.
std::optional<std::string_view> translated(std::string_view, std::string_view english,
                                           std::string_view english_for_several, unsigned long count) {
  if (!translated_on) return std::nullopt;
  if (english_for_several.empty()) return std::string_view(::dgettext(VEK_TEXT_DOMAIN, english.data()));
  return std::string_view(::dngettext(VEK_TEXT_DOMAIN, english.data(), english_for_several.data(), count));
}

std::string language() {
  if (!translated_on) return "en";
  // A catalog's first entry, with the empty key, is its header, which names its language.
  const std::string_view header = ::dgettext(VEK_TEXT_DOMAIN, "");
  constexpr std::string_view kLanguage = "Language: ";
  const auto at = header.find(kLanguage);
  if (at == std::string_view::npos) return "en";
  const auto value = header.substr(at + kLanguage.size());
  const std::string language(value.substr(0, value.find_first_of("_@\n")));
  return language.empty() ? "en" : language;
}

}  // namespace catalog

}  // namespace vek
