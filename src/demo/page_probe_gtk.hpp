#pragma once
// Questions to the page and pictures of it, answered later on the window's thread, so the
// window keeps running its commands and timers meanwhile.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "window/gtk/gobject_ptr.hpp"

namespace vek::demo {

class PageProbe {
 public:
  explicit PageProbe(WebKitWebView* view);
  // Cancels whatever is under way; its answers are then never delivered.
  ~PageProbe();
  PageProbe(const PageProbe&) = delete;
  PageProbe& operator=(const PageProbe&) = delete;

  // The expression's value taken as a boolean, or none when the page could not say.
  void ask(std::string_view expression, std::function<void(std::optional<bool>)> answer);
  // Writes what the page shows as a PNG file; the answer is empty on success, otherwise
  // it says what went wrong.
  void picture(std::filesystem::path file, std::function<void(std::optional<std::string>)> done);

 private:
  WebKitWebView* view_;  // owned by the window, which outlives every request
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace vek::demo
