/*
 * Plays the window for code under test by noting its calls in public fields and holding back work
 * until the test asks for it. Posts may come from other threads and go through a locked queue;
 * delayed work and the save question have no lock and belong to the test's thread. Closing shuts
 * the queue for good and drops what waits there, but leaves delayed work and an open question in
 * place.
 */
#include "support/recording_window.hpp"

namespace vek::test {

// The queue is itself the poster that cross_thread_handle gives out. Its items get their window
// only when run_posted calls them.
struct RecordingWindow::Queue : WindowPoster {
  mutable std::mutex mutex;
  std::deque<WindowWork> work;
  bool open = true;

  bool post(WindowWork item) override {
    std::lock_guard lock(mutex);
    if (!open) return false;
    work.push_back(std::move(item));
    return true;
  }
};

RecordingWindow::RecordingWindow() : queue_(std::make_shared<Queue>()) {}

// Handles can outlive the window, so the queue is shut here and their later posts return false.
RecordingWindow::~RecordingWindow() {
  std::lock_guard lock(queue_->mutex);
  queue_->open = false;
  queue_->work.clear();
}

void RecordingWindow::evaluate_script(std::string_view script) { scripts.emplace_back(script); }

void RecordingWindow::close() {
  ++close_calls;
  std::lock_guard lock(queue_->mutex);
  queue_->open = false;
  queue_->work.clear();
}

void RecordingWindow::stop(Error error) {
  if (!stopped_with) stopped_with = std::move(error);
  // A stop therefore counts in close_calls too.
  close();
}

std::shared_ptr<WindowPoster> RecordingWindow::cross_thread_handle() { return queue_; }

int RecordingWindow::run_posted() {
  std::deque<WindowWork> batch;
  {
    std::lock_guard lock(queue_->mutex);
    // Taken out under the lock and run without it, so that an item may post or close; new posts
    // wait for the next call.
    batch.swap(queue_->work);
  }
  for (auto& item : batch) item(*this);
  return static_cast<int>(batch.size());
}

void RecordingWindow::run_after(std::chrono::milliseconds delay, WindowWork work) {
  delays.push_back(delay);
  delayed_.push_back(std::move(work));
}

int RecordingWindow::run_delayed() {
  std::vector<WindowWork> due;
  due.swap(delayed_);
  for (auto& work : due) work(*this);
  return static_cast<int>(due.size());
}

bool RecordingWindow::ask_where_to_save(const SaveFileQuestion& question, SaveFileAnswer answer) {
  if (save_question) return false;
  save_question = question;
  save_answer_ = std::move(answer);
  return true;
}

bool RecordingWindow::answer_save(std::optional<std::string> path) {
  if (!save_question) return false;
  save_question.reset();
  // Moved out first, because the answer may ask a new question, which would assign save_answer_
  // during the call.
  auto answer = std::move(save_answer_);
  answer(*this, std::move(path));
  return true;
}

std::size_t RecordingWindow::pending_posts() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->work.size();
}

}  // namespace vek::test
