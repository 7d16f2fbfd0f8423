/*
 * Carries out one request at a time on the calling thread: a message goes through the request
 * channel to the worker, and replies are drawn from the reply channel until one is judged the
 * answer. Requests that await no answer only leave a count in the acknowledgement ledger, which
 * later exchanges consult so that a stray acknowledgement is not taken for an answer. The
 * conversations run over the same exchange and finish before their call returns. The stop token
 * ends waits and, through the gate, bars further sends.
 */
#include "device/device.hpp"

#include <atomic>
#include <utility>
#include <variant>

#include "link/link_error.hpp"

namespace vek {

namespace {
// Atomic because discovery constructs Devices on several threads at once.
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

// Discovery calls this a second time on the Device it keeps, before it stops the round's other
// candidates: token and gate must both be replaced, or the kept Device would be stopped with them.
void Device::end_waits_on(std::stop_token stop) {
  stop_ = std::move(stop);
  sending_ = std::make_unique<StopGate>(stop_);
}

// True says only that the stop did not hold the message back; it is also the result when the
// worker has gone.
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
  // Counted only after the gate let it through: a request held back would leave an acknowledgement
  // owed that can never come.
  if (answerable) acknowledgements_.unawaited_sent(std::chrono::steady_clock::now());
  return true;
}

std::optional<Message> Device::wait_reply(std::chrono::milliseconds timeout) {
  auto result = reply_receiver_.recv_until(std::chrono::steady_clock::now() + timeout, stop_);
  if (auto* message = std::get_if<Message>(&result)) return std::move(*message);
  return std::nullopt;
}

Result<Message> Device::request(Message message) {
  return exchange(RequestExchange(acknowledgements_, std::move(message)));
}

Result<Message> Device::request(Message message, std::chrono::milliseconds timeout, AnswerTest answer) {
  return exchange(RequestExchange(acknowledgements_, std::move(message), timeout, answer));
}

Result<Message> Device::exchange(RequestExchange exchange) {
  // Cleared first, so that an early return does not leave an earlier request's reply to be read as
  // this one's.
  last_passed_over_.reset();
  wait_out_owed_acknowledgements(exchange);
  // The wait above returns without saying why, so a stop during it is noticed here.
  if (stop_.stop_requested()) return failure(LinkError::stopped);
  // What is waiting came before the request was sent: it cannot be its answer.
  for (auto earlier = reply_receiver_.try_recv(); auto* reply = std::get_if<Message>(&earlier);
       earlier = reply_receiver_.try_recv()) {
    exchange.came_before(*reply);
  }
  // Once the program ends, nothing more goes out, even a request that found it going on.
  if (!queue(exchange.sent(std::chrono::steady_clock::now()))) return failure(LinkError::stopped);
  for (;;) {
    auto received = reply_receiver_.recv_until(exchange.deadline(), stop_);
    auto* reply = std::get_if<Message>(&received);
    if (!reply) {
      last_passed_over_ = exchange.passed_over();
      switch (std::get<RecvError>(received)) {
        case RecvError::disconnected:
          return failure(LinkError::link_closed);
        case RecvError::stopped:
          return failure(LinkError::stopped);
        case RecvError::empty:
        case RecvError::timed_out:
          break;
      }
      return failure(exchange.unanswered());
    }
    if (auto answer = exchange.judge(std::move(*reply))) {
      last_passed_over_ = exchange.passed_over();
      return std::move(*answer);
    }
  }
}

// Only while the device has not shown whether it acknowledges: what comes meanwhile shows it.
void Device::wait_out_owed_acknowledgements(RequestExchange& exchange) {
  // Asked again after each frame, since a frame may settle the matter. With an unawaited request
  // at 0 ms and this one at 50 ms, the wait lasts until 200 ms, but an acknowledgement at 80 ms
  // ends it there.
  while (const auto until = exchange.wait_out_until()) {
    if (std::chrono::steady_clock::now() >= *until) return;
    auto received = reply_receiver_.recv_until(*until, stop_);
    auto* reply = std::get_if<Message>(&received);
    if (!reply) return;
    exchange.came_before(*reply);
  }
}

void Device::ask(Message message, Then<Result<Message>> answered) { answered(request(std::move(message))); }

Result<std::string> Device::identify() {
  return answered_at_once<Result<std::string>>([this](auto then) { vek::identify(*this, std::move(then)); });
}

Result<VekSettings> Device::read_settings() {
  return answered_at_once<Result<VekSettings>>([this](auto then) { vek::read_settings(*this, std::move(then)); });
}

Result<void> Device::write_settings(VekSettings settings) {
  return answered_at_once<Result<void>>([&](auto then) { vek::write_settings(*this, settings, std::move(then)); });
}

std::optional<Receiver<Message>> Device::take_motion_receiver() {
  // A plain move would leave the optional engaged with an emptied receiver; the exchange makes a
  // second take give none.
  return std::exchange(motion_receiver_, std::nullopt);
}

void Device::put_back_motion_receiver(Receiver<Message> receiver) { motion_receiver_.emplace(std::move(receiver)); }

bool Device::link_closed() const { return reply_receiver_.disconnected(); }

bool Device::wait_link_closed(std::chrono::milliseconds timeout, std::stop_token stop) {
  // Fixed once, so that messages dropped on the way do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Waits on the caller's token, not the Device's own, which is already requested when the
    // program ends.
    auto result = reply_receiver_.recv_until(deadline, stop);
    if (std::holds_alternative<Message>(result)) continue;
    return std::get<RecvError>(result) == RecvError::disconnected;
  }
}

}  // namespace vek
