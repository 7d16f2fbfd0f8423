#pragma once
// The program as both vek-config and vek-demo run it: the state the commands work on, the
// window with the page, the signals that end it, and the order in which it is taken down.
// An entry only chooses where the ports come from (the system's, or a simulated VEK's)
// and, for the demo's tour, who sees the page's commands first.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "commands/app_state.hpp"
#include "commands/command_thread.hpp"
#include "ports/port_list.hpp"
#include "window/gtk/signal_watch.hpp"
#include "window/gtk/webview_window.hpp"

namespace vek {

struct HostSetup {
  // The page offers the motion test.
  bool motion_test = false;
  // Where discovery looks for the VEK, and whether one is on the USB bus at all: the
  // system's own when not given.
  PortLister list_ports;
  std::function<bool()> vek_on_usb;
  // Where each completed motion test's readings are written (--readings).
  std::optional<std::string> readings_file;
  // The one port discovery asks (--port), by any of its names; every port when none.
  std::optional<std::string> port = std::nullopt;
};

class Host {
 public:
  // Watches the signals that end the program from here on, then opens the window with the
  // page (WindowFailure::no_display and the like when it cannot). A signal that comes while
  // the window is being built ends the program as soon as its loop runs.
  static Result<std::unique_ptr<Host>> open(HostSetup setup);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  WebViewWindow& window() { return *window_; }

  // What the window does with each command the page sends: "close" at once, every other
  // command on the command thread, in order (CommandThread::dispatch). On the window's
  // thread.
  void dispatch(Window& window, std::string_view text) { commands_->dispatch(window, text); }
  // From now on the page's commands go to `route` instead of dispatch (the demo's tour,
  // which passes them on to dispatch when it lets them through).
  void route_commands(WebViewWindow::CommandCallback route) { route_ = std::move(route); }

  // Runs the window until Close, the window manager or a signal ends it. Then, in this
  // order: the command under way gives up its waits and the queued ones are dropped (this
  // as the window starts to go, whatever closes it), the window goes, the firmware image is
  // closed, a running motion test is stopped on the wire and the port released, and the
  // last test's readings are written (--readings) once what was on its way has come in.
  // The exit status: 0 after Close or the window manager, 128 + the signal's number after
  // a signal; or the window's own error (a word outside the command table, the page's web
  // process gone).
  Result<int> run();

 private:
  Host() = default;
  void end_by_signal(int number);

  std::unique_ptr<SignalWatch> signals_;
  std::unique_ptr<AppState> state_;
  WebViewWindow::CommandCallback route_;
  std::unique_ptr<WebViewWindow> window_;  // after the state: it goes before it
  // Last: it goes first, before the window it posts to and the state it works on.
  std::unique_ptr<CommandThread> commands_;
  std::optional<int> ended_by_signal_;
};

}  // namespace vek
