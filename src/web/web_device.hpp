#pragma once
// The browser edition's handle to one open port, and the link behind it: what the desktop's
// Device and DeviceWorker are between them, driven by the browser's events instead of a
// thread. The bytes Web Serial reads go through the FrameReader; a request and its answer
// follow the same RequestExchange; the frame reader's deadline, a request's deadline and
// its wait for owed acknowledgements are timers. One request at a time, as conversations
// ask them. A request's outcome is handed on once the event that brought it is done with
// (a timer due at once), as the desktop's command thread takes it after the worker's pass:
// what came with the answer came before the next request. So the host keeps each device in
// a shared_ptr, and an outcome on its way keeps its device.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "device/acknowledgement_ledger.hpp"
#include "device/request_exchange.hpp"
#include "device/requester.hpp"
#include "link/frame_reader.hpp"
#include "web/browser_platform.hpp"
#include "web/timers.hpp"

namespace vek {

class WebDevice final : public Requester, public std::enable_shared_from_this<WebDevice> {
 public:
  using Clock = std::chrono::steady_clock;

  // The port is open already. `name` is how the user is told of it.
  WebDevice(int port_id, std::string name, BrowserPlatform& platform, Timers& timers);
  ~WebDevice() override;
  WebDevice(const WebDevice&) = delete;
  WebDevice& operator=(const WebDevice&) = delete;

  void ask(Message message, Then<Result<Message>> answered) override;
  bool send_request(Message message) override;
  const std::optional<Message>& last_passed_over() const override { return last_passed_over_; }

  // What the port read, at `now`.
  void received(std::span<const std::uint8_t> bytes, Clock::time_point now);
  // The port is gone (unplugged, or its read failed): nothing more comes or goes, and a
  // request under way ends with LinkError::link_closed.
  void lost();
  // The host lets the port go: it is closed, and a request under way ends with
  // LinkError::stopped.
  void close();
  bool gone() const { return gone_; }

  // Whether the line carried any byte since the port opened, a frame or not.
  bool heard_anything() const { return reader_.bytes_received() > 0; }
  int port_id() const { return port_id_; }
  const std::string& name() const { return name_; }

 private:
  enum class Step { idle, waiting_out, awaiting };

  void write(const Message& message);
  // The frame reader's frames, and its next deadline.
  void take_frames();
  void watch_reader();
  void reply(Message message);
  // A request under way: waits out owed acknowledgements, or goes out.
  void go_on();
  void finish(Result<Message> result);

  int port_id_;
  std::string name_;
  BrowserPlatform& platform_;
  Timers& timers_;
  FrameReader reader_;
  AcknowledgementLedger acknowledgements_;
  // Replies that came while no request waited: they came before the next one.
  std::deque<Message> earlier_replies_;
  std::optional<RequestExchange> exchange_;
  Then<Result<Message>> answered_;
  Step step_ = Step::idle;
  std::optional<Timers::Id> request_timer_;
  std::optional<Timers::Id> reader_timer_;
  std::optional<Message> last_passed_over_;
  bool gone_ = false;
};

}  // namespace vek
