#pragma once
#include <string_view>

namespace vek {

// The user interface page, exactly as src/page/index.html holds it.
std::string_view page_text();
// The chart library, a style sheet and a script, for where the page marks its place
// ("<!-- the chart library, put in by the host -->").
std::string_view chart_library_text();

}  // namespace vek
