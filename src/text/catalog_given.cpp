// The sentences' translations from a catalog the host hands over (given_catalog.hpp).
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "text/catalog.hpp"
#include "text/given_catalog.hpp"

namespace vek {

namespace {

// One sentence's translation. A stored entry has at least one form, because use_catalog drops
// those without, so translated may call forms.front() unchecked.
struct Translation {
  std::vector<std::string> forms;  // one, for a sentence that counts nothing
  std::string by_count;            // the form's digit for each tabulated count
};

struct Catalog {
  std::string language = "en";
  // The transparent std::less<> lets translated look up a string_view without building a
  // std::string.
  std::map<std::string, Translation, std::less<>> sentences;
};

Catalog& given() {
  static Catalog catalog;
  return catalog;
}

}  // namespace

Result<void> use_catalog(std::string_view json) {
  // With exceptions off, malformed text gives a discarded value, which the check below turns into
  // an error.
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("language") ||
      !parsed["language"].is_string() || !parsed.contains("sentences") || !parsed["sentences"].is_object()) {
    return failure(Error(std::errc::invalid_argument, "not a catalog"));
  }
  Catalog catalog;
  catalog.language = parsed["language"].get<std::string>();
  for (const auto& [name, value] : parsed["sentences"].items()) {
    Translation translation;
    if (value.is_string()) {
      translation.forms.push_back(value.get<std::string>());
    } else if (value.is_object() && value.contains("forms") && value["forms"].is_array() &&
               value.contains("by_count") && value["by_count"].is_string()) {
      for (const auto& form : value["forms"]) {
        if (form.is_string()) translation.forms.push_back(form.get<std::string>());
      }
      translation.by_count = value["by_count"].get<std::string>();
    }
    if (!translation.forms.empty()) catalog.sentences.emplace(name, std::move(translation));
  }
  // Replaced only once the whole catalog is built, so rejected JSON leaves the previous one on.
  // Views that translated returned earlier point into the old strings and must not be used after
  // this.
  given() = std::move(catalog);
  return {};
}

namespace catalog {

std::optional<std::string_view> translated(std::string_view name, std::string_view,
                                           std::string_view english_for_several, unsigned long count) {
  const auto found = given().sentences.find(name);
  if (found == given().sentences.end()) return std::nullopt;
  const Translation& translation = found->second;
  if (english_for_several.empty() || translation.by_count.empty()) return translation.forms.front();
  const unsigned long at = tabulated_count(count);
  // With by_count "10", position 0 picks form 1 and position 1 picks form 0. A position past the
  // table picks form 0; a character below '0' wraps to a huge index, which the next line sends to
  // the first form.
  const std::size_t form =
      at < translation.by_count.size() ? static_cast<std::size_t>(translation.by_count[at] - '0') : 0;
  return form < translation.forms.size() ? translation.forms[form] : translation.forms.front();
}

// Stays "en" until use_catalog has accepted a catalog.
std::string language() { return given().language; }

}  // namespace catalog

}  // namespace vek
