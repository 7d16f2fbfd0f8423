#pragma once
// What the page's command handlers reach beyond the AppState: the page, the window's save
// dialog, the end of the program, and their own thread. The handlers run on the command
// thread (CommandThread), one command at a time, and every operation of PageLink is called
// there; what one asks of the window goes to the window's thread, and what comes back (a
// delay's end, a dialog's answer) comes back to the command thread as work.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "window/window.hpp"

namespace vek {

class PageLink;

// Work that runs on the command thread, as the handlers do.
using CommandWork = std::function<void(PageLink&)>;
// The path the user chose in the save dialog, or none when it was cancelled.
using SavePathAnswer = std::function<void(PageLink&, std::optional<std::string> path)>;

// Hands work to the command thread. Any thread may keep one and post through it (the
// MotionForwarder, when its device goes).
class CommandPoster {
 public:
  virtual ~CommandPoster() = default;
  // The work runs on the command thread after the commands and the work handed over
  // before it; false, and it never runs, once the program ends.
  virtual bool post(CommandWork work) = 0;
};

class PageLink {
 public:
  virtual ~PageLink() = default;
  // A page call: runs in the page after every page call made or posted before it.
  virtual void call_page(std::string_view script) = 0;
  // The window's poster, for a thread that makes page calls of its own (the
  // MotionForwarder's reports go straight to the page, never behind a command).
  virtual std::shared_ptr<WindowPoster> page_poster() = 0;
  // The command thread's poster, for threads that hand it work.
  virtual std::shared_ptr<CommandPoster> command_poster() = 0;
  // The work runs on the command thread once `delay` has passed, unless the program ends
  // first.
  virtual void run_after(std::chrono::milliseconds delay, CommandWork work) = 0;
  // Asks the window for the desktop's save dialog; the path chosen comes as work on the
  // command thread, once, unless the program ends first. While a dialog is open, a second
  // question is let go.
  virtual void ask_where_to_save(const SaveFileQuestion& question, SavePathAnswer answer) = 0;
  // The page's Close: the program ends as the window's Close button ends it.
  virtual void close_window() = 0;
  // The program stops with this error, as its entry stops it for a window that ends with
  // one; no command after this one runs.
  virtual void stop_program(Error error) = 0;
};

}  // namespace vek
