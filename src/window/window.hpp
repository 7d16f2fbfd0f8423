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

using WindowWork = std::function<void(Window&)>;

// What the desktop's own dialog for saving a file suggests.
struct SaveFileQuestion {
  std::string title;
  std::string folder;  // shown first, where it exists; empty: the user's documents folder
  std::string name;    // the suggested file name
};
// The path the user chose, or none when the dialog was cancelled.
using SaveFileAnswer = std::function<void(Window&, std::optional<std::string> path)>;

// Hands work to the window's thread. Any thread may keep one and post through it.
class WindowPoster {
 public:
  virtual ~WindowPoster() = default;
  // The work runs later on the window's thread, in posting order. Once the window has
  // been closed the post is refused (false) and the work never runs.
  virtual bool post(WindowWork work) = 0;
  // A page call: the script runs in the page, after the work and page calls posted before
  // it.
  bool post_script(std::string script);
};

// The window. Every operation is called on the window's thread, which runs its loop.
class Window {
 public:
  virtual ~Window() = default;
  // Runs the script in the page's global scope; returns at once and reports nothing.
  virtual void evaluate_script(std::string_view script) = 0;
  // Destroys the window; its loop returns once the work under way has finished.
  virtual void close() = 0;
  // Destroys the window as close() does, and its loop returns this error: the program
  // stops, which only its entry does (with the text the error calls for).
  virtual void stop(Error error) = 0;
  // Its poster, for threads that hand it work.
  virtual std::shared_ptr<WindowPoster> cross_thread_handle() = 0;
  // Runs the work once `delay` has passed, unless the window has closed by then.
  virtual void run_after(std::chrono::milliseconds delay, WindowWork work) = 0;
  // Opens the desktop's dialog for saving a file (the desktop's portal where there is
  // one), which asks before it replaces a file; the answer comes once, unless the window
  // closes first. False when a dialog is open already: the question is let go.
  virtual bool ask_where_to_save(const SaveFileQuestion& question, SaveFileAnswer answer) = 0;
};

inline bool WindowPoster::post_script(std::string script) {
  return post([script = std::move(script)](Window& window) { window.evaluate_script(script); });
}

}  // namespace vek
