#pragma once
// The command handlers' link without a window or a command thread, for testing handlers on
// the test's own thread: it records every page call the handlers make, and keeps what
// other threads post (page calls, work for the command thread), what waits for a delay and
// a save dialog's question until the test runs or answers them on its own thread.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/page_link.hpp"

namespace vek::test {

class RecordingPageLink : public PageLink {
 public:
  RecordingPageLink();
  ~RecordingPageLink() override;

  void call_page(std::string_view script) override;
  // Both keep what they are given for run_posted, in one order.
  std::shared_ptr<WindowPoster> page_poster() override;
  std::shared_ptr<CommandPoster> command_poster() override;
  // Keeps the work for run_delayed.
  void run_after(std::chrono::milliseconds delay, CommandWork work) override;
  // Keeps the question; answer_save gives the answer. A second question while one is open
  // is let go.
  void ask_where_to_save(const SaveFileQuestion& question, SavePathAnswer answer) override;
  // Both refuse later posts and drop what waits, as the program's end does.
  void close_window() override;
  void stop_program(Error error) override;

  // The window as seen from the page poster's side, for what takes a window (the command
  // thread's dispatch): page calls made on it land in `scripts`, closing it is
  // close_window(), stopping it stop_program().
  Window& window();

  // Runs what was posted so far, in order, as the window's thread and the command thread
  // would (a page call lands in `scripts`); returns how many ran.
  int run_posted();
  // Posts accepted so far that have not run yet.
  std::size_t pending_posts() const;
  // Runs the delayed work so far, as its time had come; returns how many ran.
  int run_delayed();
  // Answers the open save dialog (none: cancelled); false when none is open.
  bool answer_save(std::optional<std::string> path);

  std::vector<std::chrono::milliseconds> delays;  // of every run_after, in order
  std::optional<SaveFileQuestion> save_question;  // the open dialog's

  std::vector<std::string> scripts;
  int close_calls = 0;
  std::optional<Error> stopped_with;

 private:
  struct Queue;
  class PageSide;
  template <typename Poster, typename Target>
  class QueuePoster;
  std::unique_ptr<PageSide> page_;
  std::shared_ptr<Queue> queue_;
  std::shared_ptr<WindowPoster> page_poster_;
  std::shared_ptr<CommandPoster> command_poster_;
  std::vector<CommandWork> delayed_;
  SavePathAnswer save_answer_;
};

}  // namespace vek::test
