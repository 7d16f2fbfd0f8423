// Which reply answers a request, decided by what the frames say: the conversations of
// VEKs that acknowledge the requests nobody awaits, that do not, that lose an
// acknowledgement on the cable, that acknowledge late, and that send a notice unasked.
#include "device/acknowledgement_ledger.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/requests.hpp"

namespace vek {
namespace {

using Verdict = AcknowledgementLedger::Verdict;
using Clock = std::chrono::steady_clock;

// The requests' own answer tests.
constexpr AnswerTest kVersion = request_kind(ID_GET_VERSION)->answer;
// Being constexpr, these lines do not compile if the program has no such request kind.
constexpr AnswerTest kSettings = request_kind(ID_GET_SETTINGS)->answer;

// Builds the device's frames as well as the host's, since the ledger looks only at id and payload
// here. The payload is a std::string so that it can hold zero bytes, which a plain literal would
// end at.
Message frame(std::uint32_t id, std::string payload) {
  return Message::request(id, std::vector<std::uint8_t>(payload.begin(), payload.end()));
}
const Message kAcknowledgement = frame(0x06, std::string(1, '\0'));
const Message kNotice = frame(0x4F, "ready");
const Message kVersionText = frame(ID_GET_VERSION, "VEK 2.1.0");
// Has the same payload as the acknowledgement, a single zero byte, so only the id tells the two
// apart.
const Message kWriteAnswer = frame(ID_SET_SETTINGS, std::string(1, '\0'));
// Four bytes, the size by which the settings' answer test is expected to tell a settings block
// from the one-byte acknowledgement.
const Message kSettingsBlock = frame(ID_GET_SETTINGS, std::string{0, 0, 1, 0});
const Message kFirmwareAnswer = frame(ID_FIRMWARE_BEGIN, std::string(1, '\0'));

// One step of a conversation as the host sees it.
struct Step {
  // The kind decides which fields count: unawaited uses none, before_request the message, request
  // the message's id and the answer test, and reply the message, the answer test and the expected
  // verdict.
  enum Kind { unawaited, before_request, request, reply } kind;
  Message message{};
  AnswerTest answer{kAnyAnswer};
  Verdict expected{Verdict::answer};
};
Step unawaited() { return {Step::unawaited}; }
Step before_request(Message m) { return {Step::before_request, std::move(m)}; }
Step request(std::uint32_t id, AnswerTest answer = kAnyAnswer) { return {Step::request, frame(id, ""), answer}; }
// The answer test has to be the one given to the request being answered. Nothing links the two
// steps, so a request with its own test needs it repeated in each of its replies.
Step reply(Message m, Verdict expected, AnswerTest answer = kAnyAnswer) {
  return {Step::reply, std::move(m), answer, expected};
}

// A connection: its motion-test stop, then the identification with what came before the
// version text.
std::vector<Step> connection(std::vector<Message> before_version) {
  // The stop leaves one acknowledgement owed when the version is asked for, so what comes before
  // the version text can be counted against it.
  std::vector<Step> steps{unawaited(), request(ID_GET_VERSION, kVersion)};
  // Whatever comes first is expected to be taken for the acknowledgement, even a notice, because
  // nothing has yet shown what this device's acknowledgements look like.
  for (Message& m : before_version) steps.push_back(reply(std::move(m), Verdict::acknowledgement, kVersion));
  steps.push_back(reply(kVersionText, Verdict::answer, kVersion));
  return steps;
}
// Appends what happens after the connection. connection({kAcknowledgement}) makes four steps, so
// the first step written after it is step 5 in a failure message; after connection({}) it is step
// 4.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The description is printed with a failure, as the conversations share one loop and could not be
// told apart by their source line.
struct Conversation {
  const char* what;
  std::vector<Step> steps;
};

TEST(AcknowledgementLedger, EachConversationEndsAsTheDeviceActed) {
  // Each unawaited step adds one to what may be owed, and the verdicts follow from that count and
  // from the look learnt. With two owed, two frames like the acknowledgement are passed over and a
  // third, identical one is the answer; with one still owed, a write answer with another id
  // answers at once. In the conversation with both a notice and an acknowledgement, the notice
  // uses up the debt and the acknowledgement is merely passed over, yet its look is the one kept,
  // so the two after the test are recognised.
  const std::vector<Conversation> conversations{
      {"a VEK that acknowledges: its acknowledgements are passed over, however late",
       connection({kAcknowledgement}) +
           std::vector<Step>{unawaited(), before_request(kAcknowledgement), unawaited(), request(ID_SET_SETTINGS),
                             reply(kAcknowledgement, Verdict::acknowledgement), reply(kWriteAnswer, Verdict::answer)}},
      {"a late acknowledgement of the stop and no answer to the write: never the write's answer",
       connection({kAcknowledgement}) +
           std::vector<Step>{unawaited(), before_request(kAcknowledgement), unawaited(), request(ID_SET_SETTINGS),
                             reply(kAcknowledgement, Verdict::acknowledgement)}},
      {"never more acknowledgements than were owed: a third is the answer",
       connection({kAcknowledgement}) +
           std::vector<Step>{unawaited(), unawaited(), request(ID_FIRMWARE_BEGIN),
                             reply(kAcknowledgement, Verdict::acknowledgement),
                             reply(kAcknowledgement, Verdict::acknowledgement),
                             reply(kAcknowledgement, Verdict::answer)}},
      {"the acknowledgement of the test's stop lost on the cable: the write's answer still answers",
       connection({kAcknowledgement}) +
           std::vector<Step>{unawaited(), before_request(kAcknowledgement), unawaited(), request(ID_SET_SETTINGS),
                             reply(kWriteAnswer, Verdict::answer)}},
      {"a firmware message after a lost acknowledgement takes its answer at once",
       connection({kAcknowledgement}) +
           std::vector<Step>{unawaited(), unawaited(), request(ID_FIRMWARE_BEGIN),
                             reply(kFirmwareAnswer, Verdict::answer)}},
      {"a start-up notice and no acknowledgements: every write after a test is answered",
       connection({kNotice}) + std::vector<Step>{unawaited(), unawaited(), request(ID_SET_SETTINGS),
                                                 reply(kWriteAnswer, Verdict::answer), request(ID_SET_SETTINGS),
                                                 reply(kWriteAnswer, Verdict::answer)}},
      {"a notice, then the acknowledgement: the acknowledgement's look is what stands before the answer",
       {unawaited(), request(ID_GET_VERSION, kVersion), reply(kNotice, Verdict::acknowledgement, kVersion),
        reply(kAcknowledgement, Verdict::passed_over, kVersion), reply(kVersionText, Verdict::answer, kVersion),
        unawaited(), unawaited(), request(ID_SET_SETTINGS), reply(kAcknowledgement, Verdict::acknowledgement),
        reply(kAcknowledgement, Verdict::acknowledgement), reply(kWriteAnswer, Verdict::answer)}},
      {"a VEK that never acknowledges: the first reply after a test is the answer",
       connection({}) + std::vector<Step>{unawaited(), unawaited(), request(ID_SET_SETTINGS),
                                          reply(kWriteAnswer, Verdict::answer)}},
      {"an acknowledgement counted before the request teaches its look after all",
       connection({}) + std::vector<Step>{unawaited(), before_request(kAcknowledgement), unawaited(),
                                          request(ID_SET_SETTINGS), reply(kAcknowledgement, Verdict::acknowledgement),
                                          reply(kWriteAnswer, Verdict::answer)}},
      {"a late answer to an earlier request is never counted as an acknowledgement",
       connection({kAcknowledgement}) +
           std::vector<Step>{unawaited(), before_request(kSettingsBlock), request(ID_SET_SETTINGS),
                             reply(kAcknowledgement, Verdict::acknowledgement), reply(kWriteAnswer, Verdict::answer)}},
      {"a settings answer the program cannot read is passed over as what it is, not as an acknowledgement",
       connection({kAcknowledgement}) +
           std::vector<Step>{unawaited(), request(ID_GET_SETTINGS, kSettings),
                             reply(frame(ID_GET_SETTINGS, "123456"), Verdict::passed_over, kSettings)}},
      {"an acknowledgement before the settings block, whose size it does not have",
       connection({kAcknowledgement}) +
           std::vector<Step>{unawaited(), request(ID_GET_SETTINGS, kSettings),
                             reply(kAcknowledgement, Verdict::acknowledgement, kSettings),
                             reply(kSettingsBlock, Verdict::answer, kSettings)}},
  };
  for (const Conversation& conversation : conversations) {
    SCOPED_TRACE(conversation.what);
    // A new ledger for each conversation, since the habit and the look learnt from one device must
    // not carry over to the next.
    AcknowledgementLedger ledger;
    int at = 0;
    for (const Step& step : conversation.steps) {
      // Counted before the step is played, so steps are numbered from 1 and include those of the
      // connection.
      ++at;
      switch (step.kind) {
        case Step::unawaited:
          ledger.unawaited_sent(Clock::now());
          break;
        case Step::before_request:
          // Stands for a frame that arrived while no request was waiting: it gets no verdict, and
          // its effect shows only in how later replies are judged.
          ledger.came_before_request(step.message);
          break;
        case Step::request:
          // Asked before the request is recorded, as a wait would have to come before the sending.
          // For the identification the habit is still open; no wait is expected there because its
          // answer test tells the version text from an acknowledgement.
          EXPECT_FALSE(ledger.wait_out_until(step.answer)) << "step " << at << ": the habit is known";
          ledger.request_sent(step.message.id);
          break;
        case Step::reply:
          // EXPECT and not ASSERT, so the remaining steps and conversations still run. One wrong
          // verdict can upset the count for the steps after it, so the first failure reported is
          // the one to look at.
          EXPECT_EQ(ledger.judge(step.message, step.answer), step.expected) << "step " << at;
          break;
      }
    }
  }
}

// Before the device has shown its habit, a request whose answer could look like an
// acknowledgement waits out the window after the last unawaited request; what comes in
// it shows the habit, and the wait ends.
TEST(AcknowledgementLedger, OnlyAnUnknownHabitIsWaitedOut) {
  AcknowledgementLedger ledger;
  // Kept in a variable because the ledger is handed the time and does not read the clock itself
  // for it, so the end of the wait can be compared exactly below.
  const auto sent = Clock::now();
  EXPECT_FALSE(ledger.wait_out_until(kAnyAnswer)) << "nothing owed";
  ledger.unawaited_sent(sent);
  EXPECT_FALSE(ledger.wait_out_until(kVersion)) << "the version text is told apart";
  // The same debt as in the line before, but a request that accepts any answer could not tell it
  // from an acknowledgement, so it has to wait.
  EXPECT_EQ(ledger.wait_out_until(kAnyAnswer), sent + kUnawaitedAnswerWindow);
  ledger.came_before_request(kAcknowledgement);
  // The window has hardly begun, so it is the frame and not the passing of time that ends the
  // wait.
  EXPECT_FALSE(ledger.wait_out_until(kAnyAnswer));
  // The extra parentheses are needed: the macro would otherwise split its arguments at the comma
  // inside the braces.
  EXPECT_EQ(ledger.acknowledgement_look(), (AcknowledgementLedger::Look{0x06, {0}}));
}

// A look learnt from the wrong frame (a notice before the first answer) is corrected by
// the next acknowledgement seen where one stands.
TEST(AcknowledgementLedger, TheLookIsCorrectedByTheNextEvidence) {
  AcknowledgementLedger ledger;
  ledger.unawaited_sent(Clock::now());
  ledger.request_sent(ID_GET_VERSION);
  // ASSERT here and below, because the rest of the test means nothing unless the wrong look was
  // learnt first.
  ASSERT_EQ(ledger.judge(kNotice, kVersion), Verdict::acknowledgement);
  ASSERT_EQ(ledger.judge(kVersionText, kVersion), Verdict::answer);
  // The look is the id together with the whole payload, here the five letters of the notice.
  EXPECT_EQ(ledger.acknowledgement_look(), (AcknowledgementLedger::Look{0x4F, {'r', 'e', 'a', 'd', 'y'}}));

  ledger.unawaited_sent(Clock::now());
  // One is owed again and the frame does not match the learnt look, yet it is expected to replace
  // that look, not to be ignored.
  ledger.came_before_request(kAcknowledgement);
  EXPECT_EQ(ledger.acknowledgement_look(), (AcknowledgementLedger::Look{0x06, {0}}));
  ledger.unawaited_sent(Clock::now());
  ledger.request_sent(ID_SET_SETTINGS);
  // Shows that the corrected look is used and not just stored: the request accepts any answer, so
  // only the look and the debt keep this frame from being taken for one.
  EXPECT_EQ(ledger.judge(kAcknowledgement, kAnyAnswer), Verdict::acknowledgement);
  EXPECT_EQ(ledger.judge(kWriteAnswer, kAnyAnswer), Verdict::answer);
  // Three unawaited requests were sent and three frames stood for their acknowledgements: the
  // notice, the one before the request and the one just judged. A debt left over could swallow a
  // later answer.
  EXPECT_EQ(ledger.owed(), 0);
}

}  // namespace
}  // namespace vek
