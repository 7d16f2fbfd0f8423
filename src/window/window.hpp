#pragma once
// The web view window as the rest of the program sees it. The platform implementation
// lives in gtk/; tests may provide their own.
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.hpp"

namespace vek {

class Window;

// The one value of the program's choosing that the window holds for its whole life and
// hands back when its loop ends. The window knows nothing of it beyond owning it.
class WindowUserData {
 public:
  virtual ~WindowUserData() = default;
};

using WindowWork = std::function<void(Window&)>;

// Cross-thread handle: another thread may keep it and post work to the window's thread.
class WindowPoster {
 public:
  virtual ~WindowPoster() = default;
  // The work runs later on the window's thread, in posting order. Once the window has
  // been closed the post is refused (false) and the work never runs.
  virtual bool post(WindowWork work) = 0;
};

// Operations on the window; all of them are called on the window's thread.
class Window {
 public:
  virtual ~Window() = default;
  // Runs the script in the page's global scope; returns at once and reports nothing.
  virtual void evaluate_script(std::string_view script) = 0;
  // Destroys the window; the run loop returns once the current command has finished.
  virtual void close() = 0;
  // Destroys the window as close() does, and its run loop returns this error: the program
  // stops, which only its entry does (with the text the error calls for).
  virtual void stop(Error error) = 0;
  // The window's user data.
  virtual WindowUserData& user_data() = 0;
  virtual std::shared_ptr<WindowPoster> cross_thread_handle() = 0;
};

}  // namespace vek
