#pragma once
#include <string>
#include <string_view>

namespace vek {

// Every byte except ASCII letters, digits and "-._~" as "%" plus two upper-case hex digits.
std::string percent_encode(std::string_view bytes);

// The page handed to the web view as one self-contained URL: "data:text/html," followed by
// the percent-encoded page. Nothing is fetched, so the page works with no files beside the
// program.
std::string page_data_url(std::string_view page);

}  // namespace vek
