#pragma once
// What a conversation with the VEK needs of the device it talks to, whichever host drives
// it: one request and its answer (RequestExchange), a request that awaits none, and what the
// last request passed over. The desktop's Device answers at once, after waiting on its
// command thread; the browser's device answers later, when the frame or the deadline comes,
// from its event loop. A conversation (conversations.hpp) is written once over this.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "link/message.hpp"

namespace vek {

// What a step of a conversation hands on to the next, once: a continuation.
template <typename T>
using Then = std::function<void(T)>;

class Requester {
 public:
  virtual ~Requester() = default;

  // One request and its answer, as kRequests has it for its identifier: `answered` is
  // called once, with the answer or why there is none.
  virtual void ask(Message message, Then<Result<Message>> answered) = 0;
  // A request that awaits no answer; false when it did not go out.
  virtual bool send_request(Message message) = 0;
  // The reply that the last request passed over as not its answer, if it passed over any
  // that was not an acknowledgement of an unawaited request.
  virtual const std::optional<Message>& last_passed_over() const = 0;

  // What the features keep with their device: the version text of the last settings read.
  std::optional<std::string> version;
};

// The outcome of a step whose Requester answers at once (the desktop's): `start` is given
// the continuation, which has run by the time it returns.
template <typename T, typename Start>
T answered_at_once(Start&& start) {
  std::optional<T> outcome;
  std::forward<Start>(start)([&outcome](T value) { outcome.emplace(std::move(value)); });
  return std::move(*outcome);
}

}  // namespace vek
