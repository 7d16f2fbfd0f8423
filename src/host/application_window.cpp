#include "host/application_window.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/application_page.hpp"
#include "page/page_text.hpp"

namespace vek {

namespace {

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
  parameters.page = application_page(motion_test ? chart_library_text() : std::string_view());
  return parameters;
}

}  // namespace vek
