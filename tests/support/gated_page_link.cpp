/*
 * Blocks each posting thread on a condition variable until open(), which is permanent, then
 * forwards the work.
 */
#include "support/gated_page_link.hpp"

namespace vek::test {

GatedPoster::GatedPoster(std::shared_ptr<WindowPoster> inner) : inner_(std::move(inner)) {}

bool GatedPoster::post(WindowWork work) {
  {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Outside the lock, so a slow inner post does not hold up open() or other posts.
  return inner_->post(std::move(work));
}

void GatedPoster::wait_until_a_post_waits() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_ > 0; });
}

void GatedPoster::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

}  // namespace vek::test
