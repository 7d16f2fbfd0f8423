#pragma once
// The command handlers' link for tests that run the handlers on the window's own thread,
// between the page's commands, as the page tests do: what the command thread would post
// to the window's thread happens at once, and what would come back to the command thread
// comes back to the window's thread as work.
#include <string_view>

#include "commands/page_link.hpp"
#include "window/window.hpp"

namespace vek {
struct AppState;
}

namespace vek::test {

class WindowThreadLink final : public PageLink {
 public:
  explicit WindowThreadLink(Window& window) : window_(window) {}

  void call_page(std::string_view script) override { window_.evaluate_script(script); }
  std::shared_ptr<WindowPoster> page_poster() override { return window_.cross_thread_handle(); }
  std::shared_ptr<CommandPoster> command_poster() override;
  void run_after(std::chrono::milliseconds delay, CommandWork work) override;
  void ask_where_to_save(const SaveFileQuestion& question, SavePathAnswer answer) override;
  void close_window() override { window_.close(); }
  void stop_program(Error error) override { window_.stop(std::move(error)); }

 private:
  Window& window_;
};

// Runs the page's command on the window's thread, as the window's command callback.
void run_on_window_thread(Window& window, AppState& state, std::string_view text);

}  // namespace vek::test
