#pragma once
#include <string>

namespace vek {

// How a window looks and what it shows. Sizes are logical pixels (1/96 inch); the toolkit
// scales them for the monitor's resolution.
struct WindowParameters {
  std::string title;
  int width = 0;  // client area
  int height = 0;
  int min_width = 0;  // the whole window
  int min_height = 0;
  bool resizable = true;
  // The web inspector (in the page's context menu).
  bool developer_extras = false;
  std::string page;  // the HTML document the window shows, whole
};

}  // namespace vek
