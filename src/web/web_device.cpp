#include "web/web_device.hpp"

#include <utility>

#include "link/link_error.hpp"
#include "link/wire_lines.hpp"

namespace vek {

WebDevice::WebDevice(int port_id, std::string name, BrowserPlatform& platform, Timers& timers)
    : port_id_(port_id), name_(std::move(name)), platform_(platform), timers_(timers) {}

WebDevice::~WebDevice() {
  // Nothing waits on it any more: an outcome on its way would have kept it.
  timers_.cancel(reader_timer_);
  timers_.cancel(request_timer_);
  if (!gone_) platform_.close_port(port_id_);
}

void WebDevice::write(const Message& message) {
  say_request_written(message.id);
  platform_.write_port(port_id_, encode_frame(message));
}

bool WebDevice::send_request(Message message) {
  if (gone_) return true;  // dropped silently, as a worker that has gone drops it
  write(message);
  acknowledgements_.unawaited_sent(platform_.now());
  return true;
}

void WebDevice::ask(Message message, Then<Result<Message>> answered) {
  last_passed_over_.reset();
  answered_ = std::move(answered);
  exchange_.emplace(acknowledgements_, std::move(message));
  if (gone_) return finish(failure(LinkError::link_closed));
  go_on();
}

void WebDevice::go_on() {
  const auto now = platform_.now();
  if (const auto until = exchange_->wait_out_until(); until && now < *until) {
    step_ = Step::waiting_out;
    request_timer_ = timers_.at(*until, [this] {
      request_timer_.reset();
      go_on();
    });
    return;
  }
  // What is waiting came before the request was sent: it cannot be its answer.
  for (const Message& earlier : earlier_replies_) exchange_->came_before(earlier);
  earlier_replies_.clear();
  write(exchange_->sent(now));
  step_ = Step::awaiting;
  request_timer_ = timers_.at(exchange_->deadline(), [this] {
    request_timer_.reset();
    finish(failure(exchange_->unanswered()));
  });
}

void WebDevice::finish(Result<Message> result) {
  timers_.cancel(request_timer_);
  last_passed_over_ = exchange_->passed_over();
  exchange_.reset();
  step_ = Step::idle;
  // Once the event that brought it is done with.
  timers_.at(platform_.now(), [self = shared_from_this(), answered = std::move(answered_),
                               result = std::move(result)]() mutable { answered(std::move(result)); });
  answered_ = nullptr;
}

void WebDevice::received(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  if (gone_) return;
  reader_.received(bytes, now);
  take_frames();
}

void WebDevice::take_frames() {
  while (auto frame = reader_.take()) {
    say_handed_on(*frame);
    // The motion test's reports are for the page's accelerometer test, which the browser
    // does not offer yet: none is a reply.
    if (frame->id == ID_GUN_MOTION) continue;
    reply(std::move(*frame));
    if (gone_) return;
  }
  watch_reader();
}

void WebDevice::watch_reader() {
  timers_.cancel(reader_timer_);
  if (const auto deadline = reader_.deadline()) {
    reader_timer_ = timers_.at(*deadline, [this, at = *deadline] {
      reader_timer_.reset();
      reader_.quiet_until(at);
      take_frames();
    });
  }
}

void WebDevice::reply(Message message) {
  switch (step_) {
    case Step::idle:
      earlier_replies_.push_back(std::move(message));
      return;
    case Step::waiting_out:
      exchange_->came_before(message);
      timers_.cancel(request_timer_);
      go_on();
      return;
    case Step::awaiting:
      if (auto answer = exchange_->judge(std::move(message))) finish(std::move(*answer));
      return;
  }
}

void WebDevice::lost() {
  if (gone_) return;
  gone_ = true;
  timers_.cancel(reader_timer_);
  if (exchange_) finish(failure(LinkError::link_closed));
}

void WebDevice::close() {
  if (gone_) return;
  gone_ = true;
  platform_.close_port(port_id_);
  timers_.cancel(reader_timer_);
  if (exchange_) finish(failure(LinkError::stopped));
}

}  // namespace vek
