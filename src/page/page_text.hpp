#pragma once
#include <string_view>

namespace vek {

// The user interface page, exactly as src/page/index.html holds it.
std::string_view page_text();

}  // namespace vek
