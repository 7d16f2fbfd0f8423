#pragma once
// The page as every host hands it over: the program's sentences put in, in the user's
// language, which the document names (screen readers choose their voice by it), and the
// chart library (page_text.hpp's chart_library_text) where the host offers the motion test:
// a page that never draws a chart carries none, and a host that never offers the test
// (the browser's, for now) does not carry the library at all.
#include <string>
#include <string_view>

namespace vek {

std::string application_page(std::string_view chart_library);

}  // namespace vek
