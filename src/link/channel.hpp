#pragma once
// Unbounded first-in first-out channel between threads, with disconnection.
//
// Sending never waits and fails, handing the value back, once the receiving end is
// gone. Receiving reports disconnection only after every queued value was taken.
// Releasing the receiving end discards what is still queued.
//
// A channel may also keep a readiness descriptor that is readable exactly while values
// are queued or every sender is gone, so that a thread can wait on it together with
// other descriptors (the worker waits on the serial port and its request queue at once).
//
// A receive may also be given a stop token: its wait ends as soon as a stop is requested
// (the program ends), whatever its deadline.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

#include "base/result.hpp"
#include "link/readiness_fd.hpp"

namespace vek {

// Why a receive gave no value: nothing queued (a receive that does not wait), the deadline
// passed, every sender is gone and nothing is left, or a stop was requested.
enum class RecvError { empty, timed_out, disconnected, stopped };

template <typename T>
class Receiver;
template <typename T>
class Sender;

namespace channel_detail {

template <typename T>
struct State {
  std::mutex mutex;
  // condition_variable_any: its waits can also end on a stop token's request.
  std::condition_variable_any arrived;
  std::deque<T> queue;
  int senders = 1;
  bool receiver_alive = true;
  std::optional<ReadinessFd> readiness;  // signalled while queue is not empty
};

}  // namespace channel_detail

template <typename T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender& operator=(const Sender&) = delete;
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // Queues the value, or hands it back when the receiving end is gone.
  std::optional<T> send(T value) {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::optional<T>(std::move(value));
      state_->queue.push_back(std::move(value));
      if (state_->readiness && state_->queue.size() == 1) state_->readiness->set();
    }
    state_->arrived.notify_one();
    return std::nullopt;
  }

 private:
  friend class Receiver<T>;
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<ReadinessFd> readiness);
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      // The last sender gone is news for a receiver waiting on the descriptor too.
      if (--state_->senders == 0 && state_->readiness) state_->readiness->set();
    }
    state_->arrived.notify_all();
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <typename T>
class Receiver {
 public:
  // What a receive gives: the value, or why there is none.
  using Received = std::variant<T, RecvError>;

  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Returns at once: a value, empty, or disconnected.
  Received try_recv() {
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  // Waits until a value arrives, the deadline passes or the last sender is gone; with a
  // stop token, also until a stop is requested (RecvError::stopped, at once when it was
  // requested before).
  Received recv_until(std::chrono::steady_clock::time_point deadline, std::stop_token stop = {}) {
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait_until(lock, stop, deadline,
                               [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (stop.stop_requested()) return RecvError::stopped;
    Received result = take_locked();
    if (auto* error = std::get_if<RecvError>(&result); error && *error == RecvError::empty) {
      return RecvError::timed_out;
    }
    return result;
  }

  // Waits without a deadline for a value or for disconnection.
  Received recv() {
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take_locked();
  }

  // True once every sending end has been released; values may still be queued.
  bool disconnected() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0;
  }

  // Readable exactly while values are queued or every sender is gone; -1 for a channel
  // made without one.
  int readiness_fd() const { return state_->readiness ? state_->readiness->fd() : -1; }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<ReadinessFd> readiness);
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  Received take_locked() {
    if (state_->queue.empty()) {
      return state_->senders == 0 ? RecvError::disconnected : RecvError::empty;
    }
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    if (state_->readiness && state_->queue.empty() && state_->senders > 0) state_->readiness->clear();
    return Received(std::in_place_index<0>, std::move(value));
  }

  void release() {
    if (!state_) return;
    std::deque<T> discarded;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      discarded.swap(state_->queue);
      if (state_->readiness) state_->readiness->clear();
    }
    state_.reset();
    // discarded values are destroyed here, outside the lock
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<ReadinessFd> readiness = std::nullopt) {
  auto state = std::make_shared<channel_detail::State<T>>();
  state->readiness = std::move(readiness);
  return {Sender<T>(state), Receiver<T>(state)};
}

// A channel whose receiver has a readiness descriptor; fails when the system has no
// descriptor to spare.
template <typename T>
Result<std::pair<Sender<T>, Receiver<T>>> make_waitable_channel() {
  auto readiness = ReadinessFd::create();
  if (!readiness) return failure(readiness.error());
  return make_channel<T>(std::move(*readiness));
}

}  // namespace vek
