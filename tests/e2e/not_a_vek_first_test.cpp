// A device with the bridge's USB identity that is not a VEK on the first port, a VEK on
// the second: discovery asks the first, gives up on it, and connects to the second.
#include <ostream>

#include "end_to_end_test.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

struct OtherDevice {
  const char* name;
  sim::SimConfig config;
  std::optional<std::string> answer;  // to the identification request
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OtherDevice& device, std::ostream* out) { *out << device.name; }

class NotAVekFirst : public EndToEndTest, public testing::WithParamInterface<OtherDevice> {};

TEST_P(NotAVekFirst, IsPassedOverForTheVekOnTheSecondPort) {
  sim::SimulatedVek& other = add_device(GetParam().config);
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}});
  const std::string other_port = ports.add(other.port_path());
  const std::string vek_port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({other_port, vek_port}, {}));

  wait_for_settings_pane(false, "settings");
  ASSERT_FALSE(HasFailure());

  const std::string* answer = GetParam().answer ? &*GetParam().answer : nullptr;
  Lines expected = candidate_lines(other_port, answer);
  for (const auto& line : typical_run_lines(vek_port, "VEK 2.1.0", 1, 0)) expected.push_back(line);
  EXPECT_EQ(program().output_lines(), expected) << describe(program().output_lines());
  // Asked once; the stop request ends its worker without a byte on the wire.
  // Each connection opens with the motion-test stop.
  EXPECT_EQ(other.received_frames(), (std::vector<Bytes>{{0x04, 0x00, 0x41, 0x00}, {0x03, 0x00, 0x01}}));
  EXPECT_EQ(vek.received_frames(), (std::vector<Bytes>{{0x04, 0x00, 0x41, 0x00},
                                                       {0x03, 0x00, 0x01},
                                                       {0x03, 0x00, 0x01},
                                                       {0x03, 0x00, 0x48}}));

  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

INSTANTIATE_TEST_SUITE_P(Devices, NotAVekFirst,
                         testing::Values(OtherDevice{"Silent", {.silent = true}, std::nullopt},
                                         OtherDevice{"AnswersSomethingElse", {.version = "GPS 4.2"}, "GPS 4.2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vek::test
