#pragma once
// The command thread's handle to one open device. The port itself belongs to the
// DeviceWorker thread; the two meet only through the channels, whose ends here are
// private, and the worker's count of the bytes it heard: every feature sends through
// send_request (no answer awaited) or request (one request and its answer).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/stop_gate.hpp"
#include "device/acknowledgement_ledger.hpp"
#include "device/conversations.hpp"
#include "device/requester.hpp"
#include "device/request_exchange.hpp"
#include "device/requests.hpp"
#include "device/settings.hpp"
#include "device/sha1.hpp"
#include "link/channel.hpp"
#include "link/device_worker.hpp"
#include "link/message.hpp"
#include "link/worker_options.hpp"

namespace vek {

class Device;

// Holds at most one Device; empty while no device is connected.
using DeviceSlot = std::optional<Device>;

class Device final : public Requester {
 public:
  // Whether another program has the port: asked last thing before the open, with nothing
  // set up or said between the two.
  using HeldElsewhere = std::function<bool()>;

  // Opens the port and starts its worker, unless the slot already holds a device (which
  // counts as success: nothing is opened). A port that cannot be opened leaves the slot
  // empty and gives the reason; so does one that `held` says another program has (EBUSY,
  // said by the caller, who knows the program). The options choose the worker's pacing
  // (the benchmarks switch the early wake-up off). `stop` is the new Device's (see
  // end_waits_on); once it is requested nothing is opened any more (LinkError::stopped).
  // Nothing is sent: what the port hears first is its first request.
  static Result<void> connect(DeviceSlot& slot, std::string_view port_name, WorkerOptions options = {},
                              std::stop_token stop = {}, const HeldElsewhere& held = {});

  // `bytes_heard` is the worker's count of what it read off the line (none: nothing known).
  Device(Sender<Message> request_sender, Receiver<Message> reply_receiver, Receiver<Message> motion_receiver,
         std::string port_name, std::shared_ptr<const BytesHeard> bytes_heard = nullptr);

  // Once a stop is requested on this token (the program ends, or discovery has kept
  // another candidate), every wait for an answer ends at once (LinkError::stopped) and no
  // request goes out any more, however close the stop comes to a send; but the motion
  // test's stop on the program's way out (stop_motion_test_at_exit).
  void end_waits_on(std::stop_token stop);

  // Queues a request that awaits no answer (the motion test's start and stop, the
  // worker's stop); dropped silently when the worker is gone. False when it was not sent
  // because the stop was requested.
  bool send_request(Message message) override;
  // request(), its answer handed on before it returns: how a conversation talks to it.
  void ask(Message message, Then<Result<Message>> answered) override;
  // The oldest message the worker received, or none when the time-out passes, the worker
  // is gone or a stop is requested.
  std::optional<Message> wait_reply(std::chrono::milliseconds timeout);

  // One request and its answer, waited for and told as kRequests has it for the request's
  // identifier (which must be one the host awaits an answer to). Messages already waiting
  // on the reply channel arrived before the request was sent, so they cannot answer it (a
  // reply that came too late for an earlier request, or one the device sent unasked); they
  // are set aside first. Then the first reply that the request's answer test accepts within
  // its time, and that the AcknowledgementLedger does not take for an acknowledgement of an
  // unawaited request, is the answer. Fails with LinkError::no_reply when the deadline
  // passes without an answer, LinkError::unexpected_reply when replies came that were
  // neither (the last of them is kept: last_passed_over), LinkError::link_closed once the
  // worker has ended, LinkError::stopped once a stop is requested.
  Result<Message> request(Message message);
  // The same with the time-out and the answer test given.
  Result<Message> request(Message message, std::chrono::milliseconds timeout, AnswerTest answer = kAnyAnswer);

  // The reply that the last request passed over as not its answer, if it passed over any
  // that was not an acknowledgement of an unawaited request.
  const std::optional<Message>& last_passed_over() const override { return last_passed_over_; }

  // The version text when the device identifies itself as a VEK (LinkError::unexpected_reply
  // when it answers anything else).
  Result<std::string> identify();

  // Version and settings. read_settings also replaces `version`. A settings answer that is
  // not a settings block fails with LinkError::unreadable_answer, its detail saying how
  // many bytes came.
  Result<VekSettings> read_settings();
  Result<void> write_settings(VekSettings settings);

  // Firmware update of the WiFi module. The device's answers carry nothing the host acts
  // on; each wait only paces the update to one message in flight.
  void firmware_begin(std::uint32_t image_length);
  void firmware_write(std::span<const std::uint8_t> chunk);
  void firmware_end();

  // Motion test. True when the request went out (it does not once the stop is requested).
  bool set_motion_test(bool enable);
  // The motion test's stop as the program ends, after its stop was requested: the one
  // request that still goes out then, so that the device does not stream into the next
  // run.
  void stop_motion_test_at_exit();
  // The stop of a motion test left running, which opens a connection to a VEK
  // (conversations.hpp).
  void stop_motion_left_running() { vek::stop_motion_left_running(*this); }

  // Whether the line has carried any byte since the port opened, a frame or not: a board
  // that answered nothing a VEK would still said something.
  bool heard_anything() const;

  // The receiving end of the motion channel, handed out once (to the MotionForwarder).
  std::optional<Receiver<Message>> take_motion_receiver();
  // For a taker that could not start: the next take hands it out again.
  void put_back_motion_receiver(Receiver<Message> receiver);
  // True once the worker has ended: it has released the port and its channel ends.
  bool link_closed() const;
  // Waits until the worker has ended, dropping what it still hands on; false when the
  // time-out passed, or a stop was requested on `stop`, first. (The program's own end
  // waits so for the motion test's stop to be written: that wait is not given up.)
  bool wait_link_closed(std::chrono::milliseconds timeout, std::stop_token stop = {});
  // Tells this Device from every other one of the run, the next one on the same port
  // included (a thread that outlives a Device can ask whether the slot still holds it).
  std::uint64_t link_id() const { return link_id_; }

  // The port name given to connect.
  const std::string& port_name() const { return port_name_; }

  // What the features keep with their device besides the version text: the digest of the
  // firmware sent since the last begin.
  Sha1 firmware_digest;

 private:
  // False when it did not go out: the stop was requested (the worker's own stop always
  // goes, as does a request `past_the_stop`).
  bool queue(Message message, bool past_the_stop = false);
  // A request's steps (RequestExchange), driven from the reply channel.
  Result<Message> exchange(RequestExchange exchange);
  void wait_out_owed_acknowledgements(RequestExchange& exchange);

  // Members are destroyed in reverse order: the port name, the request sender, the
  // reply receiver, the motion receiver, then the version.
  std::optional<Receiver<Message>> motion_receiver_;
  Receiver<Message> reply_receiver_;
  Sender<Message> request_sender_;
  std::uint64_t link_id_;
  AcknowledgementLedger acknowledgements_;
  std::optional<Message> last_passed_over_;
  std::stop_token stop_;
  std::unique_ptr<StopGate> sending_;  // closed by stop_'s request
  std::shared_ptr<const BytesHeard> bytes_heard_;
  std::string port_name_;
};

}  // namespace vek
