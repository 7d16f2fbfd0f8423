#include "commands/application_page.hpp"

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

}  // namespace

std::string application_page(std::string_view chart_library) {
  std::string page(page_text());
  put_in(page, kSentencesMarker, sentences_for_page({{Sentence::chart_of_series, page_timing::test_seconds}}));
  put_in(page, kLanguageMarker, "<html lang=\"" + sentence_language() + "\">");
  put_in(page, kChartMarker, std::string(chart_library));
  return page;
}

}  // namespace vek
