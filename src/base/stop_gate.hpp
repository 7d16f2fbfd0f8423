#pragma once
// Lets an action through only while no stop is requested, and makes the request of a stop
// wait for an action under way: once request_stop() has returned, the action has either
// happened or never will. A plain look at stop_requested() before acting leaves a gap in
// which the stop lands after the look and the action still happens (a frame written, a
// port opened after the program was told to end).
#include <mutex>
#include <stop_token>

namespace vek {

class StopGate {
 public:
  explicit StopGate(std::stop_token stop) : closing_(std::move(stop), Close{this}) {}
  StopGate(const StopGate&) = delete;
  StopGate& operator=(const StopGate&) = delete;

  // Runs the action unless a stop was requested first; true when it ran. The action is
  // short (a message handed to a channel, a port opened), since the stop's request waits
  // for it.
  template <typename Action>
  bool pass(Action&& action) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    action();
    return true;
  }

 private:
  struct Close {
    StopGate* gate;
    void operator()() const {
      std::lock_guard lock(gate->mutex_);
      gate->closed_ = true;
    }
  };

  std::mutex mutex_;
  bool closed_ = false;
  std::stop_callback<Close> closing_;  // last: it may run at once, as it is made
};

}  // namespace vek
