// A device with the bridge's USB identity that is not a VEK on the first port, a VEK on
// the second: discovery asks both at once, connects to the VEK and gives the other up.
#include <algorithm>
#include <ostream>

#include "end_to_end_test.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

struct OtherDevice {
  const char* name;
  sim::SimConfig config;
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

  // Both candidates' frame lines come as their two workers write them, mixed; the host's
  // lines name both ports in the listing's order and the VEK's port as found, and from
  // there on the connection's lines are the VEK's alone.
  const Lines lines = settled(program().output_lines());
  const auto found = std::find(lines.begin(), lines.end(), "port=" + vek_port);
  ASSERT_NE(found, lines.end()) << describe(lines);
  // The other may be given up before it was opened, once the VEK has answered.
  const Lines host_lines = without(Lines(lines.begin(), found + 1), {"length=", "data=", "message=", "Send ", "Write "});
  const Lines listed{"USB serial device on " + other_port, "USB serial device on " + vek_port};
  Lines both_opened = listed, one_opened = listed;
  both_opened.insert(both_opened.end(), {"Connect...", "Connect...", "port=" + vek_port});
  one_opened.insert(one_opened.end(), {"Connect...", "port=" + vek_port});
  EXPECT_TRUE(host_lines == both_opened || host_lines == one_opened) << describe(lines);
  const Lines typical = typical_run_lines(vek_port, "VEK 2.1.0", 1, 0);
  const auto typical_found = std::find(typical.begin(), typical.end(), "port=" + vek_port);
  EXPECT_EQ(Lines(found, lines.end()), Lines(typical_found, typical.end())) << describe(lines);
  // Asked once at most, with the identification alone; the stop request ends its worker
  // without a byte on the wire. The VEK hears the motion-test stop once it has identified
  // itself.
  const std::vector<Bytes> other_got = other.received_frames();
  const std::vector<Bytes> asked{{0x03, 0x00, 0x01}};
  EXPECT_TRUE(other_got.empty() || other_got == asked) << other_got.size();
  EXPECT_EQ(vek.received_frames(), (std::vector<Bytes>{{0x03, 0x00, 0x01},
                                                       {0x04, 0x00, 0x41, 0x00},
                                                       {0x03, 0x00, 0x01},
                                                       {0x03, 0x00, 0x48}}));

  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

INSTANTIATE_TEST_SUITE_P(Devices, NotAVekFirst,
                         testing::Values(OtherDevice{"Silent", {.silent = true}},
                                         OtherDevice{"AnswersSomethingElse", {.version = "GPS 4.2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vek::test
