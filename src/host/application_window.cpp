#include "host/application_window.hpp"

#include <string>

#include "page/page_text.hpp"
#include "text/sentences.hpp"

namespace vek {

namespace {

// Where the page wants its sentences (src/page/embed.cmake makes sure it says so).
constexpr std::string_view kSentencesMarker = "/* the program's sentences, put in by the host */";

// The page with the program's sentences put in.
std::string application_page() {
  std::string page(page_text());
  if (const auto at = page.find(kSentencesMarker); at != std::string::npos) {
    page.replace(at, kSentencesMarker.size(), sentences_for_page());
  }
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
