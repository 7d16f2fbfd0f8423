#pragma once
// Which reply answers a request (see requests.hpp: a reply names no request, but a VEK's
// answer carries its request's identifier). A VEK may also acknowledge the requests that
// nobody awaits (the motion test's start and stop, and the stop that follows the
// identification of every connection), and may send frames of its own accord (a start-up
// notice). Such a frame may arrive while the next request waits: it must not be taken for
// that request's answer, and an answer must not be thrown away for it.
//
// Counting alone cannot tell them apart, because frames get lost and devices speak
// unasked. So the ledger decides by what a frame says:
// - A frame that carries the identifier of a request the host awaits an answer to
//   (answers_a_request) is an answer, never an acknowledgement.
// - The acknowledgement's look (identifier and payload) is learnt from where it stands:
//   directly before the answer of a request that tells its answer apart (the version
//   text), or among the frames that came, while acknowledgements were owed, before a
//   request went out. Each such sighting replaces the last, so a look learnt from one
//   frame (a notice before the first answer) is corrected by the next evidence.
// - A request whose answer could look like an acknowledgement passes over only frames of
//   that look, and never more than the unawaited requests since the last answer.
// - Until the device has shown its habit at all, such a request first waits out what may
//   still come within kUnawaitedAnswerWindow of the last unawaited request.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/requests.hpp"
#include "link/message.hpp"

namespace vek {

// Until a device has shown whether it acknowledges the requests that nobody awaits, how
// long after such a request its acknowledgement may still come: the worker writes a
// request at once, or within one read time-out of 100 ms, and a device answers within
// moments.
inline constexpr std::chrono::milliseconds kUnawaitedAnswerWindow{200};

class AcknowledgementLedger {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Verdict {
    answer,           // the request's answer
    acknowledgement,  // owed for an unawaited request: passed over
    passed_over,      // neither: passed over, and the request may fail as answered wrongly
  };

  // A request that awaits no answer went out.
  void unawaited_sent(Clock::time_point at);

  // When a request with this test must first wait out acknowledgements that may still
  // come: none when it need not wait.
  std::optional<Clock::time_point> wait_out_until(const AnswerTest& answer) const;

  // A reply that was waiting before the request went out: it cannot answer it.
  void came_before_request(const Message& reply);

  // The request goes out: what it counts from.
  void request_sent(std::uint32_t request_id);

  // A reply that came while the request waited, in arrival order.
  Verdict judge(const Message& reply, const AnswerTest& answer);

  // What the ledger believes, for the tests.
  int owed() const { return owed_; }
  struct Look {
    std::uint32_t id = 0;
    std::vector<std::uint8_t> payload;
    bool operator==(const Look&) const = default;
  };
  const std::optional<Look>& acknowledgement_look() const { return look_; }

 private:
  static Look look_of(const Message& reply) { return {reply.id, reply.payload}; }
  void count_acknowledgement(const Message& reply);
  void answered();

  // Unawaited requests since the last answer, and the acknowledgements still owed for
  // them (fewer, once some came).
  int sent_since_answer_ = 0;
  int owed_ = 0;
  Clock::time_point last_unawaited_at_{};
  // Whether the device has shown whether it acknowledges: an acknowledgement was seen, or
  // an answer came straight after unawaited requests.
  bool habit_shown_ = false;
  std::optional<Look> look_;

  // The request under way.
  std::uint32_t request_id_ = 0;
  // The last frame since the last answer that may be an acknowledgement.
  std::optional<Look> latest_candidate_;
};

}  // namespace vek
