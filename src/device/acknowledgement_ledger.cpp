#include "device/acknowledgement_ledger.hpp"

namespace vek {

void AcknowledgementLedger::unawaited_sent(Clock::time_point at) {
  ++sent_since_answer_;
  ++owed_;
  last_unawaited_at_ = at;
}

std::optional<AcknowledgementLedger::Clock::time_point> AcknowledgementLedger::wait_out_until(
    const AnswerTest& answer) const {
  if (answer.tells_answers_apart || habit_shown_ || owed_ == 0) return std::nullopt;
  return last_unawaited_at_ + kUnawaitedAnswerWindow;
}

void AcknowledgementLedger::count_acknowledgement(const Message& reply) {
  --owed_;
  look_ = look_of(reply);
  habit_shown_ = true;
}

void AcknowledgementLedger::came_before_request(const Message& reply) {
  // A late answer to an earlier request says nothing of acknowledgements.
  if (answers_a_request(reply.id)) return;
  latest_candidate_ = look_of(reply);
  if (owed_ > 0) count_acknowledgement(reply);
}

void AcknowledgementLedger::request_sent(std::uint32_t request_id) { request_id_ = request_id; }

AcknowledgementLedger::Verdict AcknowledgementLedger::judge(const Message& reply, const AnswerTest& answer) {
  const bool may_acknowledge = !answers_a_request(reply.id) && reply.id != request_id_;
  if (!answer.accepts(reply)) {
    // The request's own identifier on a frame it cannot take: the device's answer in a
    // form this program cannot read, which the caller may want to name.
    if (!may_acknowledge) return Verdict::passed_over;
    latest_candidate_ = look_of(reply);
    if (owed_ == 0) return Verdict::passed_over;
    count_acknowledgement(reply);
    return Verdict::acknowledgement;
  }
  if (!answer.tells_answers_apart && may_acknowledge && owed_ > 0 && look_ == look_of(reply)) {
    --owed_;
    return Verdict::acknowledgement;
  }
  // Replies come in request order: the frame directly before an answer that can be told
  // apart is the acknowledgement of the last unawaited request, if the device gives one.
  if (answer.tells_answers_apart && sent_since_answer_ > 0) {
    if (latest_candidate_) look_ = latest_candidate_;
    habit_shown_ = true;
  }
  // Everything before the answer is accounted for.
  sent_since_answer_ = 0;
  owed_ = 0;
  latest_candidate_.reset();
  return Verdict::answer;
}

}  // namespace vek
