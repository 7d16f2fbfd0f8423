#pragma once
// The demo's unattended walk through the screens: it waits for each screen as a user
// would see it, takes its picture, and does what the user would do next (the device is
// plugged in, Save is pressed, the motion test is started, Close is pressed).
#include <glib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/command_gate.hpp"
#include "demo/page_probe_gtk.hpp"
#include "window/gtk/webview_window.hpp"

namespace vek::demo {

class ScreenTour {
 public:
  struct Hooks {
    // The program's own command dispatcher.
    std::function<void(Window&, std::string_view)> run_command;
    // The simulated VEK shows up among the serial ports.
    std::function<void()> plug_in;
  };

  // Pictures go into `folder`; the path of each is written as a line to `paths_output`.
  ScreenTour(WebViewWindow& window, std::filesystem::path folder, int paths_output, bool motion_test, Hooks hooks);
  ~ScreenTour();
  ScreenTour(const ScreenTour&) = delete;
  ScreenTour& operator=(const ScreenTour&) = delete;

  // The window's command callback while the tour runs: every page command passes here.
  void on_command(Window& window, std::string_view text);

  // Every screen was taken and the page then asked to close.
  bool completed() const { return current_ == steps_.size() && close_requested_; }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  struct Step {
    std::string screen;        // what the user sees, for messages
    std::string picture;       // file name of its picture; empty for none
    std::string page_shows;    // script expression, true while the screen shows
    std::function<bool()> host_ready;  // the host's side of being there, when it has one
    std::function<void()> then;        // what the user does next
  };

  void plan_steps(bool motion_test);
  static gboolean on_tick(gpointer self);
  void tick();
  void reached();
  void advance();
  void fail(std::string reason);
  void run(Window& window, std::string_view text);
  void let_waiting_commands_through();
  bool waiting_command_starts_with(std::string_view prefix) const;
  void press(std::string_view action);

  WebViewWindow& window_;
  std::filesystem::path folder_;
  int paths_output_;
  Hooks hooks_;
  PageProbe probe_;
  CommandGate gate_;
  std::vector<Step> steps_;
  std::size_t current_ = 0;
  std::chrono::steady_clock::time_point step_deadline_;
  bool probing_ = false;
  int discovers_answered_ = 0;
  bool motion_test_stopped_ = false;
  bool close_requested_ = false;
  std::optional<std::string> failure_;
  guint tick_source_ = 0;
};

}  // namespace vek::demo
