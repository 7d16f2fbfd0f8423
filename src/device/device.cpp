#include "device/device.hpp"

#include <atomic>
#include <utility>
#include <variant>

#include "device/identification.hpp"
#include "link/link_error.hpp"

namespace vek {

namespace {
std::atomic<std::uint64_t> next_link_id{1};
}  // namespace

Device::Device(Sender<Message> request_sender, Receiver<Message> reply_receiver, Receiver<Message> motion_receiver,
               std::string port_name)
    : motion_receiver_(std::move(motion_receiver)),
      reply_receiver_(std::move(reply_receiver)),
      request_sender_(std::move(request_sender)),
      link_id_(next_link_id++),
      port_name_(std::move(port_name)) {}

bool any_reply(const Message&) { return true; }

void Device::queue(Message message) {
  // A worker that has gone hands the message back; it is dropped here on purpose.
  [[maybe_unused]] auto undelivered = request_sender_.send(std::move(message));
}

void Device::send_request(Message message) {
  // The worker's stop never reaches the device, so nothing can answer it.
  if (message.id != ID_STOP_WORKER) {
    unawaited_sent_at_ = std::chrono::steady_clock::now();
    ++unawaited_since_answer_;
  }
  queue(std::move(message));
}

bool Device::acknowledgement_of_unawaited(bool may_learn) {
  if (unawaited_since_answer_ == 0 || acknowledges_unawaited_ == false) return false;
  if (!acknowledges_unawaited_) {
    if (!may_learn) return false;
    acknowledges_unawaited_ = true;
  }
  --unawaited_since_answer_;
  return true;
}

void Device::wait_out_unawaited_answers() {
  const auto until = unawaited_sent_at_ + kUnawaitedAnswerWindow;
  while (std::chrono::steady_clock::now() < until) {
    if (!std::holds_alternative<Message>(reply_receiver_.recv_until(until))) return;
  }
}

std::optional<Message> Device::wait_reply(std::chrono::milliseconds timeout) {
  auto result = reply_receiver_.recv_until(std::chrono::steady_clock::now() + timeout);
  if (auto* message = std::get_if<Message>(&result)) return std::move(*message);
  return std::nullopt;
}

Result<Message> Device::request(Message message, std::chrono::milliseconds timeout, AnswerTest answer) {
  last_passed_over_.reset();
  if (!answer.tells_answers_apart && !acknowledges_unawaited_.has_value()) wait_out_unawaited_answers();
  // What is waiting came before the request was sent: it cannot be its answer.
  for (auto stale = reply_receiver_.try_recv(); std::holds_alternative<Message>(stale);
       stale = reply_receiver_.try_recv()) {
    acknowledgement_of_unawaited(true);
  }
  const bool owed_acknowledgements = unawaited_since_answer_ > 0;
  queue(std::move(message));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto result = reply_receiver_.recv_until(deadline);
    if (auto* reply = std::get_if<Message>(&result)) {
      // An answer that could look like an acknowledgement comes after the ones owed.
      if (!answer.tells_answers_apart && acknowledgement_of_unawaited(false)) continue;
      if (answer.accepts(*reply)) {
        // The device answered straight after unawaited requests: it does not acknowledge
        // them. Either way, everything before this answer is accounted for.
        if (answer.tells_answers_apart && owed_acknowledgements && unawaited_since_answer_ > 0) {
          acknowledges_unawaited_ = acknowledges_unawaited_.value_or(false);
        }
        unawaited_since_answer_ = 0;
        return std::move(*reply);
      }
      // Not the answer, before it: an acknowledgement, or an answer that cannot be read.
      if (answer.tells_answers_apart && acknowledgement_of_unawaited(true)) continue;
      last_passed_over_ = std::move(*reply);
      continue;
    }
    if (std::get<RecvError>(result) == RecvError::disconnected) return failure(LinkError::link_closed);
    return failure(last_passed_over_ ? LinkError::unexpected_reply : LinkError::no_reply);
  }
}

namespace {

bool is_identification(const Message& reply) { return identification_text(reply.payload).has_value(); }

}  // namespace

Result<std::string> Device::identify() {
  // Only a VEK's version text passes, which no acknowledgement of another request is: the
  // identification needs no wait for those (it follows the connection's motion-test stop).
  auto reply = request(Message::request(ID_GET_VERSION), kIdentificationTimeout, {is_identification, true});
  if (!reply) return failure(reply.error());
  return *identification_text(reply->payload);
}

std::optional<Receiver<Message>> Device::take_motion_receiver() {
  return std::exchange(motion_receiver_, std::nullopt);
}

void Device::put_back_motion_receiver(Receiver<Message> receiver) { motion_receiver_.emplace(std::move(receiver)); }

bool Device::link_closed() const { return reply_receiver_.disconnected(); }

bool Device::wait_link_closed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto result = reply_receiver_.recv_until(deadline);
    if (std::holds_alternative<Message>(result)) continue;
    return std::get<RecvError>(result) == RecvError::disconnected;
  }
}

}  // namespace vek
