#pragma once
// Where the sentences' translations come from, inside the text layer: one implementation
// for each host (catalog_gettext.cpp, the desktop's gettext catalogs; catalog_given.cpp,
// the catalog the browser's host hands over).
#include <optional>
#include <string>
#include <string_view>

namespace vek::catalog {

// The sentence `name` in the user's language (a counted one's form for `count`); none
// while no catalog is on, or where it lacks the sentence.
std::optional<std::string_view> translated(std::string_view name, std::string_view english,
                                           std::string_view english_for_several, unsigned long count);

// The language of the catalog that is on, as the page names it ("de", "fr", ...); "en"
// for none.
std::string language();

}  // namespace vek::catalog
