#include "host/application_window.hpp"

#include <string>

#include "page/page_text.hpp"
#include "text/sentences.hpp"

namespace vek {

namespace {

// Where the page wants its sentences, and its language named (src/page/embed.cmake makes
// sure it has both).
constexpr std::string_view kSentencesMarker = "/* the program's sentences, put in by the host */";
constexpr std::string_view kLanguageMarker = "<html lang=\"en\">";

void put_in(std::string& page, std::string_view marker, const std::string& text) {
  if (const auto at = page.find(marker); at != std::string::npos) page.replace(at, marker.size(), text);
}

// The page with the program's sentences put in, in the user's language, which the document
// names (screen readers choose their voice by it).
std::string application_page() {
  std::string page(page_text());
  put_in(page, kSentencesMarker, sentences_for_page());
  put_in(page, kLanguageMarker, "<html lang=\"" + sentence_language() + "\">");
  return page;
}

}  // namespace

WindowParameters application_window_parameters() {
  WindowParameters parameters;
  parameters.title = "Veltrix VEK Configuration Utility";
  parameters.width = 320;
  parameters.height = 480;
  parameters.min_width = 300;
  parameters.min_height = 300;
  parameters.resizable = false;
  parameters.developer_extras = true;
  parameters.page = application_page();
  return parameters;
}

}  // namespace vek
