#include "host/application_window.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "page/page_text.hpp"
#include "page/page_timings.hpp"
#include "text/sentences.hpp"

namespace vek {

namespace {

// Where the page wants its sentences, and its language named (src/page/embed.cmake makes
// sure it has both).
constexpr std::string_view kSentencesMarker = "/* the program's sentences, put in by the host */";
constexpr std::string_view kLanguageMarker = "<html lang=\"en\">";
constexpr std::string_view kChartMarker = "<!-- the chart library, put in by the host -->";

void put_in(std::string& page, std::string_view marker, const std::string& text) {
  if (const auto at = page.find(marker); at != std::string::npos) page.replace(at, marker.size(), text);
}

// The page with the program's sentences put in, in the user's language, which the document
// names (screen readers choose their voice by it), and the chart library where the motion
// test is offered: a page that never draws a chart does not carry one.
std::string application_page(bool motion_test) {
  std::string page(page_text());
  put_in(page, kSentencesMarker, sentences_for_page({{Sentence::chart_of_series, page_timing::test_seconds}}));
  put_in(page, kLanguageMarker, "<html lang=\"" + sentence_language() + "\">");
  put_in(page, kChartMarker, motion_test ? std::string(chart_library_text()) : std::string());
  return page;
}

// The web inspector lets whoever sits at the window run any script in the page, and so
// send the device any command: it is there for the program's developers, in a debug build
// or when VEK_WEB_INSPECTOR=1 asks for it, and not in the window its users get.
bool web_inspector_asked_for() {
#ifndef NDEBUG
  return true;
#else
  const char* asked = std::getenv("VEK_WEB_INSPECTOR");
  return asked != nullptr && std::string_view(asked) == "1";
#endif
}

}  // namespace

WindowParameters application_window_parameters(bool motion_test) {
  WindowParameters parameters;
  parameters.title = "Veltrix VEK Configuration Utility";
  parameters.width = 320;
  parameters.height = 480;
  parameters.min_width = 300;
  parameters.min_height = 300;
  parameters.resizable = false;
  parameters.developer_extras = web_inspector_asked_for();
  parameters.page = application_page(motion_test);
  return parameters;
}

}  // namespace vek
