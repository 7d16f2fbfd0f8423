/*
 * Queues work posted from other threads and runs it on the thread that calls run_for. Scripts the
 * work passes to the window are parsed for the stamp from stamped_report_text, which gives each
 * report's delay.
 */
#include "host_loop_page.hpp"

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string stamped_report_text(std::uint64_t index) {
  char text[64];
  // The index wraps at a million: 1000003 is written as n=000003.
  std::snprintf(text, sizeof text, "t=%016" PRId64 " n=%06" PRIu64, now_us(), index % 1000000);
  return text;
}

HostLoopPage::HostLoopPage() = default;

HostLoopPage::~HostLoopPage() {
  // Posts from a forwarder that outlives the page are refused from now on.
  std::lock_guard lock(queue_->mutex);
  queue_->open = false;
  queue_->work.clear();
}

bool HostLoopPage::PostQueue::post(WindowWork item) {
  {
    std::lock_guard lock(mutex);
    if (!open) return false;
    work.push_back(std::move(item));
  }
  arrived.notify_one();
  return true;
}

void HostLoopPage::run_for(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  std::unique_lock lock(queue_->mutex);
  // The wait returns the predicate's result, so work already queued still runs after the deadline,
  // and the loop ends only on an empty queue.
  while (queue_->arrived.wait_until(lock, deadline, [&] { return !queue_->work.empty(); })) {
    WindowWork item = std::move(queue_->work.front());
    queue_->work.pop_front();
    // Unlocked while the item runs, since it may post again and post takes this mutex.
    lock.unlock();
    item(window_);
    lock.lock();
  }
}

std::vector<ShownReport> HostLoopPage::take_shown() { return std::exchange(shown_, {}); }

void HostLoopPage::LoopWindow::evaluate_script(std::string_view script) {
  const std::int64_t shown_at = now_us();
  std::int64_t sent_at = 0;
  std::uint64_t index = 0;
  // vek.gun_motion("t=... n=..."): the literal holds nothing that needs escaping.
  const std::string call(script);
  if (std::sscanf(call.c_str(), "vek.gun_motion(\"t=%" SCNd64 " n=%" SCNu64 "\")", &sent_at, &index) != 2) return;
  // Microseconds become milliseconds: sent at 5000 and shown at 7500 gives 5.0 and a delay of 2.5.
  page_.shown_.push_back({index, static_cast<double>(sent_at) / 1000.0, static_cast<double>(shown_at - sent_at) / 1000.0});
}

}  // namespace vek::bench
