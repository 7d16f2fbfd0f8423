/*
 * Collects posted work from two posters in one mutex-guarded queue and runs it when the test asks.
 * Work for the page reaches a small window object that forwards script, close and stop calls back
 * to the link; work for the command thread gets the link itself. Closing, stopping or destroying
 * the link shuts the queue for good. Delayed work and the save question stay outside the queue and
 * take no lock, so they belong to the test's own thread.
 */
#include "support/recording_page_link.hpp"

namespace vek::test {

// The page as the window's thread would run posted page calls against it.
class RecordingPageLink::PageSide final : public Window {
 public:
  explicit PageSide(RecordingPageLink& link) : link_(link) {}
  void evaluate_script(std::string_view script) override { link_.call_page(script); }
  void close() override { link_.close_window(); }
  void stop(Error error) override { link_.stop_program(std::move(error)); }
  std::shared_ptr<WindowPoster> cross_thread_handle() override { return link_.page_poster(); }
  void run_after(std::chrono::milliseconds, WindowWork) override {}
  bool ask_where_to_save(const SaveFileQuestion&, SaveFileAnswer) override { return false; }

 private:
  RecordingPageLink& link_;
};

struct RecordingPageLink::Queue {
  mutable std::mutex mutex;
  std::deque<std::function<void()>> work;
  bool open = true;

  // False means the queue is shut and the item is dropped unrun.
  bool add(std::function<void()> item) {
    std::lock_guard lock(mutex);
    if (!open) return false;
    work.push_back(std::move(item));
    return true;
  }
  void shut() {
    std::lock_guard lock(mutex);
    open = false;
    work.clear();
  }
};

// The page's poster and the command thread's, both into the one queue, so that each can be
// counted on its own: each hands its work the side it runs on.
template <typename Poster, typename Target>
class RecordingPageLink::QueuePoster final : public Poster {
 public:
  QueuePoster(std::shared_ptr<Queue> queue, Target& target) : queue_(std::move(queue)), target_(target) {}
  bool post(std::function<void(Target&)> work) override {
    return queue_->add([this, work = std::move(work)] { work(target_); });
  }

 private:
  std::shared_ptr<Queue> queue_;
  Target& target_;
};

// The posters bind to the queue and to *page_, so both members must be declared ahead of them in
// the class.
RecordingPageLink::RecordingPageLink()
    : page_(std::make_unique<PageSide>(*this)),
      queue_(std::make_shared<Queue>()),
      page_poster_(std::make_shared<QueuePoster<WindowPoster, Window>>(queue_, *page_)),
      command_poster_(std::make_shared<QueuePoster<CommandPoster, PageLink>>(queue_, *this)) {}

// Others may still hold a poster, whose target reference dangles from here on; the shut queue
// makes its post() return false.
RecordingPageLink::~RecordingPageLink() { queue_->shut(); }

void RecordingPageLink::call_page(std::string_view script) { scripts.emplace_back(script); }

Window& RecordingPageLink::window() { return *page_; }

std::shared_ptr<WindowPoster> RecordingPageLink::page_poster() { return page_poster_; }

std::shared_ptr<CommandPoster> RecordingPageLink::command_poster() { return command_poster_; }

void RecordingPageLink::close_window() {
  ++close_calls;
  queue_->shut();
}

// The first error is kept over later ones, and close_calls stays unchanged.
void RecordingPageLink::stop_program(Error error) {
  if (!stopped_with) stopped_with = std::move(error);
  queue_->shut();
}

int RecordingPageLink::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue_->mutex);
    // Items run without the lock, so they may post or close themselves. If the first of two items
    // posts a third, this returns 2 and the third waits for the next call. A close midway doesn't
    // stop the rest of the batch.
    batch.swap(queue_->work);
  }
  for (auto& item : batch) item();
  return static_cast<int>(batch.size());
}

std::size_t RecordingPageLink::pending_posts() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->work.size();
}

void RecordingPageLink::run_after(std::chrono::milliseconds delay, CommandWork work) {
  delays.push_back(delay);
  delayed_.push_back(std::move(work));
}

int RecordingPageLink::run_delayed() {
  std::vector<CommandWork> due;
  // Work that calls run_after again lands in the emptied list, not in the one being walked.
  due.swap(delayed_);
  for (auto& work : due) work(*this);
  return static_cast<int>(due.size());
}

void RecordingPageLink::ask_where_to_save(const SaveFileQuestion& question, SavePathAnswer answer) {
  if (save_question) return;
  save_question = question;
  save_answer_ = std::move(answer);
}

bool RecordingPageLink::answer_save(std::optional<std::string> path) {
  if (!save_question) return false;
  // Question and answer are cleared out before the call, so the answer may open another dialog.
  save_question.reset();
  auto answer = std::move(save_answer_);
  answer(*this, std::move(path));
  return true;
}

}  // namespace vek::test
