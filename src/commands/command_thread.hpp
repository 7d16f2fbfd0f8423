#pragma once
// The page's commands, run off the window's thread so that the window never waits for the
// device: the command thread takes them one at a time, in the order the page sent them,
// with the AppState as its own, and their page calls reach the window's thread through its
// post queue in the order they were made. A command that comes while another waits for
// the device goes after it.
//
// A std::jthread, whose stop token is the AppState's program_ending: once a stop is
// requested, the command under way gives up its waits at once and sends nothing more that
// awaits an answer, and the commands still queued never run.
#include <memory>
#include <stop_token>
#include <string_view>
#include <thread>

#include "window/window.hpp"

namespace vek {

struct AppState;

class CommandThread {
 public:
  // Starts the thread, which works on the AppState from now on and alone until stop().
  // The window's post queue and user data are taken now; the user data must outlive the
  // thread.
  CommandThread(AppState& state, Window& window);
  // As stop().
  ~CommandThread();
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // On the window's thread, for each text the page sends; returns at once. "close" closes
  // the window and a word outside the command table stops it, both at once, and the
  // commands still queued are dropped (stop_soon); every other command is queued.
  void dispatch(Window& window, std::string_view text);

  // From any thread, returns at once: the command under way gives up its waits and sends
  // nothing more that awaits an answer, and no queued command or posted work runs.
  void stop_soon();
  // The same, and waits for the thread to end (which the given-up waits make quick); the
  // AppState is the caller's again.
  void stop();

 private:
  class Queue;
  void run(std::stop_token stop);

  AppState& state_;
  std::shared_ptr<WindowPoster> page_;
  WindowUserData& user_data_;
  std::shared_ptr<Queue> queue_;
  std::jthread thread_;  // last: started once everything above exists
};

}  // namespace vek
