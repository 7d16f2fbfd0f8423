#pragma once
// The window's thread without a display: posted work runs as soon as it arrives, and each
// vek.gun_motion call counts as shown when the host hands it to the page.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "motion_page.hpp"

namespace vek::bench {

class HostLoopPage : public MotionPage {
 public:
  HostLoopPage();
  ~HostLoopPage() override;

  Window& window() override { return window_; }
  void run_for(std::chrono::milliseconds duration) override;
  std::vector<ShownReport> take_shown() override;

 private:
  struct PostQueue : WindowPoster {
    bool post(WindowWork work) override;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<WindowWork> work;
    bool open = true;
  };

  class LoopWindow : public Window {
   public:
    explicit LoopWindow(HostLoopPage& page) : page_(page) {}
    void evaluate_script(std::string_view script) override;
    void close() override {}
    void stop(Error) override {}
    std::shared_ptr<WindowPoster> cross_thread_handle() override { return page_.queue_; }
    // The figure's reports come outside any test, so nothing waits for a test's end.
    void run_after(std::chrono::milliseconds, WindowWork) override {}
    bool ask_where_to_save(const SaveFileQuestion&, SaveFileAnswer) override { return false; }

   private:
    HostLoopPage& page_;
  };

  std::shared_ptr<PostQueue> queue_ = std::make_shared<PostQueue>();
  LoopWindow window_{*this};
  std::vector<ShownReport> shown_;
};

}  // namespace vek::bench
