#pragma once
// One request and its answer, as a rule that owns no channel, no port and no clock: its
// host feeds it the replies in arrival order and the time, and it says what to send, until
// when to wait, and which reply is the answer. The desktop's Device drives it from its
// reply channel, the browser's device from Web Serial's frames and a timer; both keep
// one AcknowledgementLedger per device for it.
//
// The steps, in order (see requests.hpp and acknowledgement_ledger.hpp for why):
// 1. While the device has not shown whether it acknowledges the requests nobody awaits, a
//    request whose answer could look like such an acknowledgement first waits out what
//    may still come (wait_out_until); what comes meanwhile came before it (came_before).
// 2. What is waiting when it goes out came before it too: it cannot be its answer.
// 3. It goes out (sent), and the first reply its answer test accepts within its time, and
//    that is no acknowledgement of an unawaited request, is its answer (judge).
// 4. No answer by the deadline: LinkError::no_reply, or LinkError::unexpected_reply when
//    replies came that were neither (the last of them is kept: passed_over).
#include <chrono>
#include <optional>

#include "base/error.hpp"
#include "device/acknowledgement_ledger.hpp"
#include "device/requests.hpp"
#include "link/message.hpp"

namespace vek {

class RequestExchange {
 public:
  using Clock = std::chrono::steady_clock;

  // The request as kRequests has it for its identifier, which must be one the host awaits
  // an answer to.
  RequestExchange(AcknowledgementLedger& ledger, Message request);
  // The same with the time-out and the answer test given.
  RequestExchange(AcknowledgementLedger& ledger, Message request, std::chrono::milliseconds timeout,
                  AnswerTest answer);

  // Step 1: until when the request waits before it goes out; none when it need not (any
  // more). Asked again after each reply that came meanwhile.
  std::optional<Clock::time_point> wait_out_until() const;
  // Steps 1 and 2: a reply that came before the request went out.
  void came_before(const Message& reply);

  // Step 3: the request goes out at `now`; the message to send. Its answer is due by
  // deadline().
  Message sent(Clock::time_point now);
  Clock::time_point deadline() const { return deadline_; }
  // A reply that came while it waited, in arrival order: the answer, or none (passed over,
  // the wait goes on).
  std::optional<Message> judge(Message reply);

  // Step 4: the deadline passed without an answer.
  Error unanswered() const;
  // The last reply it passed over that was no acknowledgement of an unawaited request.
  const std::optional<Message>& passed_over() const { return passed_over_; }

 private:
  AcknowledgementLedger& ledger_;
  std::chrono::milliseconds timeout_;
  AnswerTest answer_;
  Message request_;  // after what is read of it first
  Clock::time_point deadline_{};
  std::optional<Message> passed_over_;
};

}  // namespace vek
