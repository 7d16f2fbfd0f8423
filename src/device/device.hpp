#pragma once
// The window thread's handle to one open device. The port itself belongs to the
// DeviceWorker thread; the two meet only through the channels, whose ends here are
// private: every feature goes through send_request, wait_reply and request.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "device/settings.hpp"
#include "device/sha1.hpp"
#include "link/channel.hpp"
#include "link/message.hpp"
#include "link/worker_options.hpp"

namespace vek {

class Device;

// Holds at most one Device; empty while no device is connected.
using DeviceSlot = std::optional<Device>;

inline constexpr std::chrono::milliseconds kReplyTimeout{1000};
inline constexpr std::chrono::milliseconds kFirmwareReplyTimeout{10000};
// Until a device has shown whether it acknowledges the requests that nobody awaits (the
// motion test's start or stop), how long after such a request its acknowledgement may
// still come: the worker writes a request at once, or within one read time-out of 100 ms,
// and a device answers within moments.
inline constexpr std::chrono::milliseconds kUnawaitedAnswerWindow{200};

// How a request knows its answer. Replies carry no reference to their request and come
// in the order of the requests, so while a request waits, a frame may arrive that answers
// an earlier request that nobody awaited (a VEK may acknowledge the motion test's start
// and stop): it must not be taken for this request's answer.
//
// Replies come in the order of the requests, so a device that acknowledges unawaited
// requests puts exactly one acknowledgement before the next answer for each of them, however
// late it comes. Whether a device does is learnt from its identification, which follows
// the stop that opens every connection: a reply before the version text is that stop's
// acknowledgement. From then on, a request whose answer could look like an acknowledgement
// passes over as many replies as unawaited requests went out since the last answer. Until
// it is learnt, such a request waits out kUnawaitedAnswerWindow after the last unawaited
// request instead.
struct AnswerTest {
  // The reply is this request's answer; one that is not is passed over and the wait
  // goes on until the deadline.
  bool (*accepts)(const Message& reply);
  // No answer to another request can pass `accepts` (the identification's text can
  // tell), so the acknowledgements of unawaited requests need no counting.
  bool tells_answers_apart;
};

bool any_reply(const Message& reply);
// Any reply counts as the answer (a settings write, a firmware message).
inline constexpr AnswerTest kAnyAnswer{any_reply, false};

class Device {
 public:
  // Opens the port and starts its worker, unless the slot already holds a device (which
  // counts as success: nothing is opened). A port that cannot be opened leaves the slot
  // empty and gives the reason. The options choose the worker's pacing (the benchmarks
  // switch the early wake-up off).
  static Result<void> connect(DeviceSlot& slot, std::string_view port_name, WorkerOptions options = {});

  Device(Sender<Message> request_sender, Receiver<Message> reply_receiver, Receiver<Message> motion_receiver,
         std::string port_name);

  // Queues a request that awaits no answer (the motion test's start and stop, the
  // worker's stop); dropped silently when the worker is gone.
  void send_request(Message message);
  // The oldest message the worker received, or none when the time-out passes or the
  // worker is gone.
  std::optional<Message> wait_reply(std::chrono::milliseconds timeout);

  // One request and its answer: what every feature uses. Messages already waiting on the
  // reply channel arrived before the request was sent, so they cannot answer it (a reply
  // that came too late for an earlier request, or one the device sent unasked); they are
  // discarded first. Then the first reply that `answer` accepts within the time-out is
  // the answer (see AnswerTest). Fails with LinkError::no_reply when the deadline passes
  // without any reply, LinkError::unexpected_reply when only replies it does not accept
  // came (the last of them is kept: last_passed_over), LinkError::link_closed once the
  // worker has ended.
  Result<Message> request(Message message, std::chrono::milliseconds timeout, AnswerTest answer = kAnyAnswer);

  // The reply that the last request passed over as not its answer, if it passed over any
  // that was not an acknowledgement of an unawaited request.
  const std::optional<Message>& last_passed_over() const { return last_passed_over_; }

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

  // Motion test.
  void set_motion_test(bool enable);

  // The receiving end of the motion channel, handed out once (to the MotionForwarder).
  std::optional<Receiver<Message>> take_motion_receiver();
  // For a taker that could not start: the next take hands it out again.
  void put_back_motion_receiver(Receiver<Message> receiver);
  // True once the worker has ended: it has released the port and its channel ends.
  bool link_closed() const;
  // Waits until the worker has ended, dropping what it still hands on; false when the
  // time-out passed first.
  bool wait_link_closed(std::chrono::milliseconds timeout);
  // Tells this Device from every other one of the run, the next one on the same port
  // included (a thread that outlives a Device can ask whether the slot still holds it).
  std::uint64_t link_id() const { return link_id_; }

  // The port name given to connect.
  const std::string& port_name() const { return port_name_; }

  // What the features keep with their device: the digest of the firmware sent since the
  // last begin, and the version text of the last settings read.
  Sha1 firmware_digest;
  std::optional<std::string> version;

 private:
  void queue(Message message);
  // Takes what answers to unawaited requests may still arrive (see AnswerTest).
  void wait_out_unawaited_answers();
  // A reply that came before this request's answer, or before the request: true when it
  // is counted as the acknowledgement of an unawaited request. Where the device has not
  // shown its habit yet, `may_learn` lets this reply show it: it acknowledges.
  bool acknowledgement_of_unawaited(bool may_learn);

  // Members are destroyed in reverse order: the port name, the request sender, the
  // reply receiver, the motion receiver, then the version.
  std::optional<Receiver<Message>> motion_receiver_;
  Receiver<Message> reply_receiver_;
  Sender<Message> request_sender_;
  std::uint64_t link_id_;
  // When the last request that awaits no answer was queued, and how many went out since
  // the last answer a request accepted.
  std::chrono::steady_clock::time_point unawaited_sent_at_{};
  int unawaited_since_answer_ = 0;
  // Whether this device acknowledges requests that nobody awaits; none until it has shown.
  std::optional<bool> acknowledges_unawaited_;
  std::optional<Message> last_passed_over_;
  std::string port_name_;
};

}  // namespace vek
