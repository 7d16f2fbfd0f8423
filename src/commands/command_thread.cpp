#include "commands/command_thread.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/page_link.hpp"
#include "text/sentences.hpp"
#include "window/window_failure.hpp"

namespace vek {

// What the command thread runs, in order: the page's commands, and the work other threads
// hand it (a forwarder's, a delay's end, a dialog's answer).
class CommandThread::Queue final : public CommandPoster {
 public:
  using Item = std::variant<std::string, CommandWork>;

  bool post(CommandWork work) override { return add(std::move(work)); }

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
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Item> items_;
  bool open_ = true;
};

// The handlers' link, on the command thread: what they ask of the window is posted to the
// window's thread, and what the window answers later is posted back here.
class CommandThread::Link final : public PageLink {
 public:
  explicit Link(CommandThread& commands) : commands_(commands) {}

  void call_page(std::string_view script) override {
    [[maybe_unused]] const bool posted = commands_.window_->post_script(std::string(script));
  }
  std::shared_ptr<WindowPoster> page_poster() override { return commands_.window_; }
  std::shared_ptr<CommandPoster> command_poster() override { return commands_.queue_; }

  void run_after(std::chrono::milliseconds delay, CommandWork work) override {
    [[maybe_unused]] const bool posted =
        commands_.window_->post([delay, work = std::move(work), back = commands_.queue_](Window& window) {
          window.run_after(delay, [work, back](Window&) { [[maybe_unused]] const bool returned = back->post(work); });
        });
  }

  void ask_where_to_save(const SaveFileQuestion& question, SavePathAnswer answer) override {
    [[maybe_unused]] const bool posted =
        commands_.window_->post([question, answer = std::move(answer), back = commands_.queue_](Window& window) {
          [[maybe_unused]] const bool asked =
              window.ask_where_to_save(question, [answer, back](Window&, std::optional<std::string> path) {
                [[maybe_unused]] const bool returned =
                    back->post([answer, path](PageLink& link) { answer(link, path); });
              });
        });
  }

  void close_window() override {
    commands_.stop_soon();
    [[maybe_unused]] const bool posted = commands_.window_->post([](Window& window) { window.close(); });
  }

  void stop_program(Error error) override {
    commands_.stop_soon();
    [[maybe_unused]] const bool posted =
        commands_.window_->post([error = std::move(error)](Window& window) { window.stop(error); });
  }

 private:
  CommandThread& commands_;
};

CommandThread::CommandThread(AppState& state, std::shared_ptr<WindowPoster> window)
    : state_(state), window_(std::move(window)), queue_(std::make_shared<Queue>()) {}

Result<std::unique_ptr<CommandThread>> CommandThread::start(AppState& state, std::shared_ptr<WindowPoster> window) {
  std::unique_ptr<CommandThread> commands(new CommandThread(state, std::move(window)));
  try {
    commands->thread_ = std::jthread([self = commands.get()](std::stop_token stop) { self->run(std::move(stop)); });
  } catch (const std::system_error& error) {
    return failure(Error(error.code(), sentence(Sentence::cannot_start_commands, {{"reason", error.what()}})));
  }
  return commands;
}

CommandThread::~CommandThread() { stop(); }

void CommandThread::dispatch(Window& window, std::string_view text) {
  if (is_close_command(text)) {
    // Nothing the page asked for before may reach the device once the window goes.
    stop_soon();
    window.close();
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
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CommandThread::run(std::stop_token stop) {
  // Every Device the commands connect from now on gives up on it; one already in the slot
  // does too.
  state_.program_ending = stop;
  if (state_.device) state_.device->end_waits_on(stop);
  Link link(*this);
  while (auto item = queue_->next(stop)) {
    try {
      if (auto* text = std::get_if<std::string>(&*item)) {
        handle_command(link, state_, *text);
      } else {
        std::get<CommandWork>(*item)(link);
      }
    } catch (const std::exception& error) {
      // Out of memory is the only way here: the program stops, from its entry.
      link.stop_program(Error(WindowFailure::command_failed, std::string("command failed: ") + error.what()));
    }
  }
}

}  // namespace vek
