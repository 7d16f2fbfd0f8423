#include "host/application_window.hpp"

#include <string>

#include "page/page_text.hpp"

namespace vek {

WindowParameters application_window_parameters() {
  WindowParameters parameters;
  parameters.title = "Veltrix VEK Configuration Utility";
  parameters.width = 320;
  parameters.height = 480;
  parameters.min_width = 300;
  parameters.min_height = 300;
  parameters.resizable = false;
  parameters.developer_extras = true;
  parameters.page = std::string(page_text());
  return parameters;
}

}  // namespace vek
