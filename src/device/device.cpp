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
               std::string port_name, std::shared_ptr<const BytesHeard> bytes_heard)
    : motion_receiver_(std::move(motion_receiver)),
      reply_receiver_(std::move(reply_receiver)),
      request_sender_(std::move(request_sender)),
      link_id_(next_link_id++),
      bytes_heard_(std::move(bytes_heard)),
      port_name_(std::move(port_name)) {}

bool Device::heard_anything() const { return bytes_heard_ && bytes_heard_->load(std::memory_order_relaxed) > 0; }

void Device::end_waits_on(std::stop_token stop) {
  stop_ = std::move(stop);
  sending_ = std::make_unique<StopGate>(stop_);
}

bool Device::queue(Message message, bool past_the_stop) {
  // A worker that has gone hands the message back; it is dropped here on purpose.
  const auto send = [&] { [[maybe_unused]] auto undelivered = request_sender_.send(std::move(message)); };
  // The worker's own stop never reaches the wire.
  if (!sending_ || past_the_stop || message.id == ID_STOP_WORKER) {
    send();
    return true;
  }
  return sending_->pass(send);
}

bool Device::send_request(Message message) {
  // The worker's stop never reaches the device, so nothing can answer it.
  const bool answerable = message.id != ID_STOP_WORKER;
  if (!queue(std::move(message))) return false;
  if (answerable) acknowledgements_.unawaited_sent(std::chrono::steady_clock::now());
  return true;
}

std::optional<Message> Device::wait_reply(std::chrono::milliseconds timeout) {
  auto result = reply_receiver_.recv_until(std::chrono::steady_clock::now() + timeout, stop_);
  if (auto* message = std::get_if<Message>(&result)) return std::move(*message);
  return std::nullopt;
}

Result<Message> Device::request(Message message) {
  const RequestKind& kind = *request_kind(message.id);
  return request(std::move(message), *kind.answer_within, kind.answer);
}

Result<Message> Device::request(Message message, std::chrono::milliseconds timeout, AnswerTest answer) {
  last_passed_over_.reset();
  wait_out_owed_acknowledgements(answer);
  if (stop_.stop_requested()) return failure(LinkError::stopped);
  set_aside_earlier_replies();
  acknowledgements_.request_sent(message.id);
  // Once the program ends, nothing more goes out, even a request that found it going on.
  if (!queue(std::move(message))) return failure(LinkError::stopped);
  return await_answer(answer, std::chrono::steady_clock::now() + timeout);
}

// Only while the device has not shown whether it acknowledges: what comes meanwhile shows it.
void Device::wait_out_owed_acknowledgements(const AnswerTest& answer) {
  while (const auto until = acknowledgements_.wait_out_until(answer)) {
    if (std::chrono::steady_clock::now() >= *until) return;
    auto received = reply_receiver_.recv_until(*until, stop_);
    auto* reply = std::get_if<Message>(&received);
    if (!reply) return;
    acknowledgements_.came_before_request(*reply);
  }
}

// What is waiting came before the request was sent: it cannot be its answer.
void Device::set_aside_earlier_replies() {
  for (auto earlier = reply_receiver_.try_recv(); auto* reply = std::get_if<Message>(&earlier);
       earlier = reply_receiver_.try_recv()) {
    acknowledgements_.came_before_request(*reply);
  }
}

Result<Message> Device::await_answer(const AnswerTest& answer, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto received = reply_receiver_.recv_until(deadline, stop_);
    auto* reply = std::get_if<Message>(&received);
    if (!reply) {
      switch (std::get<RecvError>(received)) {
        case RecvError::disconnected:
          return failure(LinkError::link_closed);
        case RecvError::stopped:
          return failure(LinkError::stopped);
        case RecvError::empty:
        case RecvError::timed_out:
          break;
      }
      return failure(last_passed_over_ ? LinkError::unexpected_reply : LinkError::no_reply);
    }
    switch (acknowledgements_.judge(*reply, answer)) {
      case AcknowledgementLedger::Verdict::answer:
        return std::move(*reply);
      case AcknowledgementLedger::Verdict::acknowledgement:
        break;
      case AcknowledgementLedger::Verdict::passed_over:
        last_passed_over_ = std::move(*reply);
        break;
    }
  }
}

Result<std::string> Device::identify() {
  // Only a VEK's version text passes, which no acknowledgement of another request is: the
  // identification needs no wait for those.
  auto reply = request(Message::request(ID_GET_VERSION));
  if (!reply) return failure(reply.error());
  return *identification_text(reply->payload);
}

std::optional<Receiver<Message>> Device::take_motion_receiver() {
  return std::exchange(motion_receiver_, std::nullopt);
}

void Device::put_back_motion_receiver(Receiver<Message> receiver) { motion_receiver_.emplace(std::move(receiver)); }

bool Device::link_closed() const { return reply_receiver_.disconnected(); }

bool Device::wait_link_closed(std::chrono::milliseconds timeout, std::stop_token stop) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto result = reply_receiver_.recv_until(deadline, stop);
    if (std::holds_alternative<Message>(result)) continue;
    return std::get<RecvError>(result) == RecvError::disconnected;
  }
}

}  // namespace vek
