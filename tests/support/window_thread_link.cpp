/*
 * Lets command handlers run directly on a window's thread, with no command thread between. Posted
 * work, delayed work and save answers are each wrapped in a closure that takes the window it is
 * called with, builds a WindowThreadLink on it and passes that on.
 */
#include "support/window_thread_link.hpp"

#include "commands/command.hpp"

namespace vek::test {

namespace {

// Work for the command thread, which here is the window's.
class WindowThreadPoster final : public CommandPoster {
 public:
  explicit WindowThreadPoster(std::shared_ptr<WindowPoster> window) : window_(std::move(window)) {}
  bool post(CommandWork work) override {
    return window_->post([work = std::move(work)](Window& window) {
      // The link lives only for this call, so the work must not keep a reference to it.
      WindowThreadLink link(window);
      work(link);
    });
  }

 private:
  std::shared_ptr<WindowPoster> window_;
};

}  // namespace

// Each call makes a new poster, but they post through the window's own handle, whose refusal comes
// back as post's false.
std::shared_ptr<CommandPoster> WindowThreadLink::command_poster() {
  return std::make_shared<WindowThreadPoster>(window_.cross_thread_handle());
}

void WindowThreadLink::run_after(std::chrono::milliseconds delay, CommandWork work) {
  window_.run_after(delay, [work = std::move(work)](Window& window) {
    WindowThreadLink link(window);
    work(link);
  });
}

void WindowThreadLink::ask_where_to_save(const SaveFileQuestion& question, SavePathAnswer answer) {
  [[maybe_unused]] const bool asked =
      window_.ask_where_to_save(question, [answer = std::move(answer)](Window& window, std::optional<std::string> path) {
        WindowThreadLink link(window);
        answer(link, std::move(path));
      });
}

void run_on_window_thread(Window& window, AppState& state, std::string_view text) {
  WindowThreadLink link(window);
  handle_command(link, state, text);
}

}  // namespace vek::test
