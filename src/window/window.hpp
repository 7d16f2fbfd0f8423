#pragma once
// The web view window as the rest of the program sees it. The platform implementation
// lives in gtk/; tests may provide their own.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

// What the desktop's own dialog for saving a file suggests.
struct SaveFileQuestion {
  std::string title;
  std::string folder;  // shown first, where it exists; empty: the user's documents folder
  std::string name;    // the suggested file name
};
// The path the user chose, or none when the dialog was cancelled.
using SaveFileAnswer = std::function<void(Window&, std::optional<std::string> path)>;

// Cross-thread handle: another thread may keep it and post work to the window's thread.
class WindowPoster {
 public:
  virtual ~WindowPoster() = default;
  // The work runs later on the window's thread, in posting order. Once the window has
  // been closed the post is refused (false) and the work never runs.
  virtual bool post(WindowWork work) = 0;
  // A page call: the script runs in the page, after the page calls posted before it. A
  // poster whose work runs away from the page (the command thread's) hands it straight to
  // the page's own thread, so that it never waits behind that work.
  virtual bool post_script(std::string script);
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
  // Runs the work on the window's thread once `delay` has passed, unless the window has
  // closed by then.
  virtual void run_after(std::chrono::milliseconds delay, WindowWork work) = 0;
  // Opens the desktop's dialog for saving a file (the desktop's portal where there is
  // one), which asks before it replaces a file; the answer comes on the window's thread,
  // once, unless the window closes first. False when a dialog is open already.
  virtual bool ask_where_to_save(const SaveFileQuestion& question, SaveFileAnswer answer) = 0;
};

inline bool WindowPoster::post_script(std::string script) {
  return post([script = std::move(script)](Window& window) { window.evaluate_script(script); });
}

}  // namespace vek
