#include "commands/command_thread.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "window/window_failure.hpp"

namespace vek {

// What the command thread runs, in order: the page's commands, and work that other
// threads post for the AppState (a forwarder's, a delayed step, a dialog's answer). It is
// also that work's poster, which the commands hand out as their cross-thread handle; their
// page calls go straight to the page.
class CommandThread::Queue final : public WindowPoster {
 public:
  using Item = std::variant<std::string, WindowWork>;

  explicit Queue(std::shared_ptr<WindowPoster> page) : page_(std::move(page)) {}

  bool post(WindowWork work) override { return add(std::move(work)); }
  bool post_script(std::string script) override { return page_->post_script(std::move(script)); }

  bool add(Item item) {
    {
      std::lock_guard lock(mutex_);
      if (!open_) return false;
      items_.push_back(std::move(item));
    }
    changed_.notify_one();
    return true;
  }

  // The next item; none once a stop is requested.
  std::optional<Item> next(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [this] { return !items_.empty(); });
    if (stop.stop_requested()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Refuses what comes from now on and drops what waits.
  void shut() {
    std::deque<Item> dropped;
    std::lock_guard lock(mutex_);
    open_ = false;
    dropped.swap(items_);
  }

 private:
  std::shared_ptr<WindowPoster> page_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Item> items_;
  bool open_ = true;
};

namespace {

// The window as the commands see it on the command thread: every operation is posted to
// the window's thread, and what comes back from there (a delayed step, a dialog's answer)
// is posted back to the command thread.
class PostingWindow final : public Window {
 public:
  PostingWindow(std::shared_ptr<WindowPoster> page, std::shared_ptr<WindowPoster> commands,
                WindowUserData& user_data)
      : page_(std::move(page)), commands_(std::move(commands)), user_data_(user_data) {}

  void evaluate_script(std::string_view script) override {
    [[maybe_unused]] const bool posted = page_->post_script(std::string(script));
  }
  void close() override {
    [[maybe_unused]] const bool posted = page_->post([](Window& window) { window.close(); });
  }
  void stop(Error error) override {
    [[maybe_unused]] const bool posted = page_->post([error](Window& window) { window.stop(error); });
  }
  WindowUserData& user_data() override { return user_data_; }
  std::shared_ptr<WindowPoster> cross_thread_handle() override { return commands_; }
  void run_after(std::chrono::milliseconds delay, WindowWork work) override {
    [[maybe_unused]] const bool posted = page_->post([delay, work, commands = commands_](Window& window) {
      window.run_after(delay, [work, commands](Window&) { [[maybe_unused]] const bool back = commands->post(work); });
    });
  }
  // The dialog's answer comes later, on the command thread; whether one was open already
  // is known only on the window's thread, where a second question is let go.
  bool ask_where_to_save(const SaveFileQuestion& question, SaveFileAnswer answer) override {
    [[maybe_unused]] const bool posted = page_->post([question, answer, commands = commands_](Window& window) {
      [[maybe_unused]] const bool asked =
          window.ask_where_to_save(question, [answer, commands](Window&, std::optional<std::string> path) {
            [[maybe_unused]] const bool back =
                commands->post([answer, path](Window& on_commands) { answer(on_commands, path); });
          });
    });
    return true;
  }

 private:
  std::shared_ptr<WindowPoster> page_;
  std::shared_ptr<WindowPoster> commands_;
  WindowUserData& user_data_;
};

}  // namespace

CommandThread::CommandThread(AppState& state, Window& window)
    : state_(state),
      page_(window.cross_thread_handle()),
      user_data_(window.user_data()),
      queue_(std::make_shared<Queue>(page_)),
      thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

CommandThread::~CommandThread() { stop(); }

void CommandThread::dispatch(Window& window, std::string_view text) {
  if (handle_window_command(window, text)) {
    // Nothing the page asked for before may reach the device once the window goes.
    stop_soon();
    return;
  }
  [[maybe_unused]] const bool queued = queue_->add(std::string(text));
}

void CommandThread::stop_soon() {
  queue_->shut();
  thread_.request_stop();
}

void CommandThread::stop() {
  stop_soon();
  if (thread_.joinable()) thread_.join();
}

void CommandThread::run(std::stop_token stop) {
  // Every Device the commands connect from now on gives up on it; one already in the slot
  // does too.
  state_.program_ending = stop;
  if (state_.device) state_.device->end_waits_on(stop);
  PostingWindow window(page_, queue_, user_data_);
  while (auto item = queue_->next(stop)) {
    try {
      if (auto* text = std::get_if<std::string>(&*item)) {
        handle_command(window, state_, *text);
      } else {
        std::get<WindowWork>(*item)(window);
      }
    } catch (const std::exception& error) {
      // Out of memory is the only way here: the program stops, from its entry, as it would
      // for a command that failed on the window's thread.
      window.stop(Error(WindowFailure::command_failed, std::string("command failed: ") + error.what()));
    }
  }
}

}  // namespace vek
