#pragma once
// The real page in a real WebKitGTK window inside the test process (under Xvfb), with a
// host that records every command the page sends and can read values back from the page.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "window/window.hpp"

namespace vek::test {

class PageHarness {
 public:
  using CommandHandler = std::function<void(Window&, std::string_view)>;

  // Opens the window with the embedded page, as it is where the motion test is offered
  // (with its chart), and waits until the page has loaded.
  // Every command the page sends is recorded, then passed to on_command (if given).
  explicit PageHarness(CommandHandler on_command = {});
  ~PageHarness();

  Window& window();

  // Commands received so far, in order (probes excluded).
  std::vector<std::string> commands() const;
  void clear_commands();
  // Runs the window's loop until the command `text` has arrived (counting only those
  // after `after` earlier commands); false on time-out.
  bool wait_for_command(std::string_view text, std::chrono::milliseconds timeout,
                        std::size_t after = 0);
  // Runs the window's loop for the given time (timers, posted work, page scripts).
  void pump(std::chrono::milliseconds duration);
  // Runs the window's loop until the page's state (its body's data-state) is `state`.
  bool wait_for_state(std::string_view state, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Brings the page to the settings pane the way the host does, all at once: a port found,
  // connected, and the settings that "readsettings" brings (so that neither the connect
  // nor the read that the page plans on the way goes out).
  void show_settings(std::string_view json, std::string_view port = "/dev/ttyUSB-test");
  // True once the window has been destroyed (after "close" reached Window::close).
  bool closed() const;
  // Runs the window's loop until the page has drawn a frame after what it was asked
  // before (two animation frames: the second comes after the first was painted).
  void wait_for_frame(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Evaluates the expression in the page and returns String(value).
  std::string eval(std::string_view expression, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Clicks the first element matching the selector, as a user would.
  void click(std::string_view selector);
  // Writes a PNG of the window's content.
  void screenshot(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vek::test
