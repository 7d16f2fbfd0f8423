#pragma once
// VEKs that do what the protocol allows with the requests nobody awaits and the frames a
// device sends unasked: a start-up notice, an acknowledgement lost on the cable, one that
// comes late, none at all. After a motion test, each must be answered as it acted.
#include <ostream>
#include <vector>

#include "sim/simulated_vek.hpp"

namespace vek::test {

// The identifier of the acknowledgements these VEKs give (frame 04 00 06 00).
inline constexpr std::uint8_t kAcknowledgementId = 0x06;

struct KindOfVek {
  const char* name;
  sim::SimConfig config;
  // It answers settings writes and firmware messages.
  bool answers;
};

inline const std::vector<KindOfVek>& kinds_of_vek() {
  using namespace std::chrono_literals;
  static const std::vector<KindOfVek> kinds{
      {"WithAStartUpNotice", {.startup_notice = sim::SimFrame{0x4F, "ready"}}, true},
      // The stops after the connection's own (stop 0) lose their acknowledgement.
      {"WhoseAcknowledgementOfTheStopIsLost",
       {.motion_acknowledgement = kAcknowledgementId, .lost_motion_stop_acknowledgements = {1, 2, 3}},
       true},
      {"ThatAcknowledgesLateAndNeverAnswers",
       {.acknowledge = false, .motion_acknowledgement = kAcknowledgementId, .motion_stop_acknowledgement_delay = 400ms},
       false},
      {"ThatAcknowledgesLate",
       {.motion_acknowledgement = kAcknowledgementId, .motion_stop_acknowledgement_delay = 400ms},
       true},
      {"ThatNeverAcknowledges", {}, true},
  };
  return kinds;
}

inline void PrintTo(const KindOfVek& kind, std::ostream* out) { *out << kind.name; }

}  // namespace vek::test
