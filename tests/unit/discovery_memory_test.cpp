// What discovery remembers of each board between its rounds: when each is asked again, and
// that a board is left alone only after two opens that heard something else, until it is
// plugged in anew.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "device/discovery_memory.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Clock = DiscoveryMemory::Clock;

const CandidatePort kBoard{"/dev/ttyUSB0", "/sys/devices/pci0000:00/usb1/1-2 1:7"};
// The same board unplugged and plugged in again into the same socket.
const CandidatePort kReplugged{"/dev/ttyUSB0", "/sys/devices/pci0000:00/usb1/1-2 1:8"};

// Asks the board at each of the answers in turn, each as soon as it is due, and gives the
// pauses between one ask's end and the next (none where it is never due again).
std::vector<std::chrono::milliseconds> pauses_after(const std::vector<Answered>& answers) {
  DiscoveryMemory memory;
  const Clock::time_point start{};
  Clock::time_point now = start;
  std::vector<std::chrono::milliseconds> pauses;
  for (const Answered answer : answers) {
    EXPECT_TRUE(memory.due(kBoard, now));
    memory.answered(kBoard, answer, now);
    // The first moment, in steps of 100 ms for up to 10 s, that it is due again.
    std::chrono::milliseconds waited{0};
    while (!memory.due(kBoard, now + waited) && waited < 10s) waited += 100ms;
    if (waited >= 10s) break;
    pauses.push_back(waited);
    now += waited;
  }
  return pauses;
}

TEST(DiscoveryMemory, EachAnswerSetsWhenTheBoardIsAskedAgain) {
  using A = Answered;
  using P = std::vector<std::chrono::milliseconds>;
  const struct {
    const char* what;
    std::vector<Answered> answers;
    P pauses;
  } cases[] = {
      {"silent: growing pauses up to three seconds", {A::nothing, A::nothing, A::nothing, A::nothing, A::nothing},
       P{500ms, 1000ms, 2000ms, 3000ms, 3000ms}},
      {"a VEK is asked whenever discovery asks", {A::vek, A::vek}, P{0ms, 0ms}},
      {"a VEK that falls silent starts over", {A::nothing, A::nothing, A::vek, A::nothing}, P{500ms, 1000ms, 0ms, 500ms}},
      // One open that heard something else may have met a VEK's boot message.
      {"something else once, then a VEK", {A::otherwise, A::vek}, P{500ms, 0ms}},
      {"something else on two opens: never again", {A::otherwise, A::otherwise}, P{500ms}},
      {"something else twice, not in a row", {A::otherwise, A::nothing, A::otherwise}, P{500ms, 1000ms}},
  };
  for (const auto& c : cases) EXPECT_EQ(pauses_after(c.answers), c.pauses) << c.what;
}

TEST(DiscoveryMemory, ABoardThatIsNoVekIsForgottenWhenItsPortGoes) {
  DiscoveryMemory memory;
  const Clock::time_point now{};
  memory.answered(kBoard, Answered::otherwise, now);
  EXPECT_FALSE(memory.not_a_vek(kBoard)) << "after one open";
  memory.answered(kBoard, Answered::otherwise, now + 2s);
  EXPECT_TRUE(memory.not_a_vek(kBoard));
  EXPECT_FALSE(memory.due(kBoard, now + std::chrono::hours(1)));

  // Plugged in anew, even in the same socket and under the same name, it is a new board.
  EXPECT_TRUE(memory.due(kReplugged, now + 3s));
  EXPECT_FALSE(memory.not_a_vek(kReplugged));

  // Still listed, it is remembered; gone, it is forgotten.
  memory.forget_all_but({kBoard});
  EXPECT_TRUE(memory.not_a_vek(kBoard));
  memory.forget_all_but({kReplugged});
  EXPECT_FALSE(memory.not_a_vek(kBoard));
  EXPECT_TRUE(memory.due(kBoard, now + 3s));
}

}  // namespace
}  // namespace vek
