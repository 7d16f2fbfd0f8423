#pragma once
// Work that other threads hand to the window's thread. The queue outlives the window (the
// threads keep it), so posting and teardown meet under one mutex: a post either lands
// while the window is alive or is refused; nothing ever runs against a destroyed window.
#include <glib.h>

#include <deque>
#include <memory>
#include <mutex>

#include "window/window.hpp"

namespace vek {

class PostQueue final : public WindowPoster, public std::enable_shared_from_this<PostQueue> {
 public:
  explicit PostQueue(Window& window);
  ~PostQueue() override;

  // Any thread. Wakes the window's loop with one idle source per batch, not per item.
  bool post(WindowWork work) override;

  // The window's thread, when the window goes away: refuses later posts and drops the
  // work that has not run yet.
  void shut();

 private:
  static gboolean run_batch(gpointer data);
  static void release_source_data(gpointer data);

  std::mutex mutex_;
  Window* window_;  // null once shut
  std::deque<WindowWork> work_;
  guint source_ = 0;  // the pending idle source, 0 when none
  int sources_ = 0;   // sources not yet released by GLib, the pending one included
  std::shared_ptr<PostQueue> kept_alive_;  // while there is any
};

}  // namespace vek
