#pragma once
// The browser edition's timers: work to run at a time, all behind the one timer the
// browser gives the host (BrowserPlatform::wake_at).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace vek {

class Timers {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;

  // Work to run once at `when`; its id, to cancel it.
  Id at(Clock::time_point when, std::function<void()> work) {
    const Id id = next_id_++;
    pending_.emplace(std::pair(when, id), std::move(work));
    return id;
  }
  void cancel(Id id) {
    std::erase_if(pending_, [id](const auto& entry) { return entry.first.second == id; });
  }
  // The work whose id is kept there, if any, and the id with it.
  void cancel(std::optional<Id>& kept) {
    if (kept) cancel(*kept);
    kept.reset();
  }

  // Runs what is due by `now`, earliest first (work may set and cancel timers, and what it
  // sets for now runs too).
  void run_due(Clock::time_point now) {
    while (!pending_.empty() && pending_.begin()->first.first <= now) {
      auto work = std::move(pending_.begin()->second);
      pending_.erase(pending_.begin());
      work();
    }
  }
  // When the earliest work is due; none when none waits.
  std::optional<Clock::time_point> next() const {
    if (pending_.empty()) return std::nullopt;
    return pending_.begin()->first.first;
  }

 private:
  std::map<std::pair<Clock::time_point, Id>, std::function<void()>> pending_;
  Id next_id_ = 1;
};

}  // namespace vek
