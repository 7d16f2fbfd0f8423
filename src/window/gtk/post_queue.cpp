#include "window/gtk/post_queue.hpp"

#include <utility>

namespace vek {

PostQueue::PostQueue(Window& window) : window_(&window) {}

PostQueue::~PostQueue() = default;

bool PostQueue::post(WindowWork work) {
  std::lock_guard lock(mutex_);
  if (window_ == nullptr) return false;
  work_.push_back(std::move(work));
  if (source_ == 0) {
    // g_main_context_invoke would run the work right here when the loop is idle-less or
    // not running; an idle source always runs it on the loop's own thread. The queue lives
    // as long as a source of its own does. The source carries only the queue's address:
    // what else the window's thread reads of the queue it reads under the queue's own
    // lock, so that the hand-over does not rest on GLib's locks alone, which a thread
    // sanitizer cannot see.
    if (sources_++ == 0) kept_alive_ = shared_from_this();
    source_ = g_idle_add_full(G_PRIORITY_DEFAULT, run_batch, this, release_source_data);
  }
  return true;
}

void PostQueue::shut() {
  std::deque<WindowWork> dropped;
  guint source = 0;
  {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
    dropped.swap(work_);
    source = std::exchange(source_, 0);
  }
  // Outside the lock: removing the source may release the last other reference, and the
  // dropped work's captures are destroyed here too.
  if (source != 0) g_source_remove(source);
}

gboolean PostQueue::run_batch(gpointer data) {
  PostQueue& queue = *static_cast<PostQueue*>(data);
  std::deque<WindowWork> batch;
  {
    std::lock_guard lock(queue.mutex_);
    if (queue.window_ == nullptr) return G_SOURCE_REMOVE;
    batch.swap(queue.work_);
  }
  // Only this batch: work posted meanwhile waits for the next turn, so a busy poster
  // cannot starve input and drawing.
  for (WindowWork& work : batch) {
    Window* window = nullptr;
    {
      std::lock_guard lock(queue.mutex_);
      window = queue.window_;
    }
    if (window == nullptr) break;  // an earlier item closed the window
    work(*window);
  }
  std::lock_guard lock(queue.mutex_);
  if (queue.window_ == nullptr) return G_SOURCE_REMOVE;
  if (queue.work_.empty()) {
    queue.source_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void PostQueue::release_source_data(gpointer data) {
  auto& queue = *static_cast<PostQueue*>(data);
  std::shared_ptr<PostQueue> last;
  {
    std::lock_guard lock(queue.mutex_);
    if (--queue.sources_ == 0) last = std::move(queue.kept_alive_);
  }
  // Outside the lock: this may release the queue itself.
}

}  // namespace vek
