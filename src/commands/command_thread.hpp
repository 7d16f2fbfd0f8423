#pragma once
// The page's commands, run off the window's thread so that the window never waits for the
// device: the command thread takes them one at a time, in the order the page sent them,
// with the AppState as its own, and their page calls reach the window's thread through its
// post queue in the order they were made. A command that comes while another waits for
// the device goes after it.
//
// A std::jthread, whose stop token is the AppState's program_ending: once a stop is
// requested, the command under way gives up its waits at once and sends nothing more, and
// the commands still queued never run.
#include <memory>
#include <stop_token>
#include <string_view>
#include <thread>

#include "base/result.hpp"
#include "window/window.hpp"

namespace vek {

struct AppState;

class CommandThread {
 public:
  // Starts the thread, which works on the AppState from now on and alone until stop(); its
  // page calls go through `window`, the window's poster. Fails, with a sentence to say,
  // when the system has no thread to give.
  static Result<std::unique_ptr<CommandThread>> start(AppState& state, std::shared_ptr<WindowPoster> window);
  // As stop().
  ~CommandThread();
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // On the window's thread, for each text the page sends; returns at once. "close" stops
  // the command thread, then closes the window. Every other text is queued, a word outside
  // the command table too: it stops the program once the commands before it have run.
  void dispatch(Window& window, std::string_view text);

  // From any thread, returns at once: the command under way gives up its waits and sends
  // nothing more, and no queued command or posted work runs.
  void stop_soon();
  // The same, and waits for the thread to end (which the given-up waits make quick); the
  // AppState is the caller's again.
  void stop();

 private:
  class Queue;
  class Link;
  CommandThread(AppState& state, std::shared_ptr<WindowPoster> window);
  void run(std::stop_token stop);

  AppState& state_;
  std::shared_ptr<WindowPoster> window_;
  std::shared_ptr<Queue> queue_;
  std::jthread thread_;  // last: started once everything above exists
};

}  // namespace vek
