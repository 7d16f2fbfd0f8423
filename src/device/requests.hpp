#pragma once
// The requests the host sends the VEK, each written once (kRequests): whether the host
// waits for an answer, how long, and which frame it takes for that answer.
//
// A reply names no request. It carries an identifier: a VEK's answer carries its request's
// (the version text, the settings block, the answer to a settings write or a firmware
// message), but its acknowledgements of the requests nobody waits for, and the notices it
// sends unasked, carry identifiers of their own, and one identifier's answers come to one
// request after another. So a request takes as its answer the first frame, in arrival
// order, that its answer test accepts, passing over what is owed to the requests nobody
// waits for (AcknowledgementLedger); and a frame that carries the identifier of a request
// the host waits for is some request's answer, never an acknowledgement.
#include <chrono>
#include <cstdint>
#include <optional>

#include "link/message.hpp"

namespace vek {

// How long a device has to answer the settings and settings-write requests.
inline constexpr std::chrono::milliseconds kReplyTimeout{1000};
// How long it has to identify itself: the version request, which discovery sends to every
// candidate and each settings read sends before the settings.
inline constexpr std::chrono::milliseconds kIdentificationTimeout{1000};
// How long it has to answer each firmware message.
inline constexpr std::chrono::milliseconds kFirmwareReplyTimeout{10000};

// How a request knows its answer.
struct AnswerTest {
  // The reply is this request's answer; one that is not is passed over and the wait
  // goes on until the deadline.
  bool (*accepts)(const Message& reply);
  // No frame but this request's answer can pass `accepts` (the identification's text can
  // tell), so no acknowledgement needs to be passed over first.
  bool tells_answers_apart;
};

bool any_reply(const Message& reply);
// A VEK's version text (identification_text).
bool is_identification(const Message& reply);
// A settings block: four bytes, as the frame's length says too.
bool is_settings_block(const Message& reply);

// Any reply counts (a settings write's answer and a firmware message's have no fixed form).
inline constexpr AnswerTest kAnyAnswer{any_reply, false};
// Only a VEK's version text passes, which no acknowledgement of another request is.
inline constexpr AnswerTest kIdentificationAnswer{is_identification, true};
// An acknowledgement of some other request could be four bytes long too.
inline constexpr AnswerTest kSettingsBlockAnswer{is_settings_block, false};

struct RequestKind {
  std::uint32_t id;
  // How long its answer may take; none where nobody waits for one.
  std::optional<std::chrono::milliseconds> answer_within;
  AnswerTest answer;
};

inline constexpr RequestKind kRequests[] = {
    {ID_GET_VERSION, kIdentificationTimeout, kIdentificationAnswer},
    {ID_GET_SETTINGS, kReplyTimeout, kSettingsBlockAnswer},
    {ID_SET_SETTINGS, kReplyTimeout, kAnyAnswer},
    {ID_FIRMWARE_BEGIN, kFirmwareReplyTimeout, kAnyAnswer},
    {ID_FIRMWARE_DATA, kFirmwareReplyTimeout, kAnyAnswer},
    {ID_FIRMWARE_END, kFirmwareReplyTimeout, kAnyAnswer},
    // The motion test's start and stop (a stop also follows the identification of every
    // connection to a VEK).
    {ID_GUN_MOTION, std::nullopt, kAnyAnswer},
};

// The table's entry for an identifier; none for one the host does not send.
constexpr const RequestKind* request_kind(std::uint32_t id) {
  for (const RequestKind& kind : kRequests) {
    if (kind.id == id) return &kind;
  }
  return nullptr;
}

// True for the identifiers of the requests the host waits for an answer to: a frame
// carrying one is some request's answer.
constexpr bool answers_a_request(std::uint32_t id) {
  const RequestKind* kind = request_kind(id);
  return kind != nullptr && kind->answer_within.has_value();
}

}  // namespace vek
