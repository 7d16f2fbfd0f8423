#include "device/request_exchange.hpp"

#include <utility>

#include "link/link_error.hpp"

namespace vek {

namespace {
const RequestKind& kind_of(const Message& request) { return *request_kind(request.id); }
}  // namespace

RequestExchange::RequestExchange(AcknowledgementLedger& ledger, Message request)
    : ledger_(ledger),
      timeout_(*kind_of(request).answer_within),
      answer_(kind_of(request).answer),
      request_(std::move(request)) {}

RequestExchange::RequestExchange(AcknowledgementLedger& ledger, Message request, std::chrono::milliseconds timeout,
                                 AnswerTest answer)
    : ledger_(ledger), timeout_(timeout), answer_(answer), request_(std::move(request)) {}

std::optional<RequestExchange::Clock::time_point> RequestExchange::wait_out_until() const {
  return ledger_.wait_out_until(answer_);
}

void RequestExchange::came_before(const Message& reply) { ledger_.came_before_request(reply); }

Message RequestExchange::sent(Clock::time_point now) {
  ledger_.request_sent(request_.id);
  deadline_ = now + timeout_;
  return std::move(request_);
}

std::optional<Message> RequestExchange::judge(Message reply) {
  switch (ledger_.judge(reply, answer_)) {
    case AcknowledgementLedger::Verdict::answer:
      return reply;
    case AcknowledgementLedger::Verdict::acknowledgement:
      break;
    case AcknowledgementLedger::Verdict::passed_over:
      passed_over_ = std::move(reply);
      break;
  }
  return std::nullopt;
}

Error RequestExchange::unanswered() const {
  return Error(passed_over_ ? LinkError::unexpected_reply : LinkError::no_reply);
}

}  // namespace vek
