#pragma once
// A window without a display, for testing handlers: it records every script the host
// evaluates and keeps posted work until the test runs it on its own thread.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/firmware_user_data.hpp"
#include "window/window.hpp"

namespace vek::test {

class RecordingWindow : public Window {
 public:
  RecordingWindow();
  ~RecordingWindow() override;

  void evaluate_script(std::string_view script) override;
  void close() override;
  // Closes as close() does and keeps the error, as the real window hands it to the entry.
  void stop(Error error) override;
  WindowUserData& user_data() override { return user_data_; }
  std::shared_ptr<WindowPoster> cross_thread_handle() override;
  // Keeps the work for run_delayed.
  void run_after(std::chrono::milliseconds delay, WindowWork work) override;
  // Keeps the question; answer_save gives the answer.
  bool ask_where_to_save(const SaveFileQuestion& question, SaveFileAnswer answer) override;

  // Runs the work posted so far, in order, as the window's thread would; returns how many ran.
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
  std::shared_ptr<Queue> queue_;
  FirmwareUserData user_data_;
  std::vector<WindowWork> delayed_;
  SaveFileAnswer save_answer_;
};

}  // namespace vek::test
