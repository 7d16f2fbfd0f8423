// A device that answers after the host has stopped waiting. Replies are matched to
// requests by arrival order only, so a reply that arrives while the next request waits is
// taken as that request's answer. What must hold: no crash, no settings made up from a
// reply to another request, every frame handed on unaltered, and a later exchange with a
// prompt device is right again.
#include <gtest/gtest.h>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/page_calls.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/connected_device.hpp"
#include "support/output_capture.hpp"
#include "support/pace.hpp"
#include "support/recording_page_link.hpp"
#include "support/settings_json.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Past the identification's wait, and short of the end of the settings' wait after it:
// each reply lands in the wait of the request after the one it answers.
constexpr auto kLate = kIdentificationTimeout + kReplyTimeout / 2;
// What a wait's end may be behind its deadline on a busy machine.
constexpr auto kScheduling = 300ms;

struct LateDevice : test::ConnectedDevice {
  LateDevice() : ConnectedDevice({.version = "VEK 2.1.0", .settings = {0, 0, 1, 3}, .reply_delay = kLate}) {}
};

TEST(LateReply, TakenByTheNextRequestGivesNoSettingsAndTheNextPromptReadIsRight) {
  LateDevice f;
  ASSERT_TRUE(f.state.device);
  test::OutputCapture output(DiagnosticStream::output);

  const auto started = Clock::now();
  handle_command(f.window, f.state, "readsettings");
  const auto took = Clock::now() - started;
  // The version reply came while the settings request waited; nine bytes of text are no
  // settings block, so it was passed over and the page hears that no settings came.
  EXPECT_EQ(f.window.scripts, Strings{"vek.settings_unanswered()"});
  f.window.scripts.clear();
  EXPECT_FALSE(f.state.device->version);
  EXPECT_LT(took, test::within(kIdentificationTimeout + kReplyTimeout + kScheduling))
      << "each request ends by its own deadline";
  ASSERT_TRUE(f.sim.wait_for_frames(2, 1s));

  // The settings reply arrives later still, with nobody waiting; the next read discards it
  // as stale, so a prompt device is read correctly again. The worker hands frames on in
  // the order they came: once a frame sent after it has been handed on, so has the reply.
  ASSERT_TRUE(output.wait_for_count("Send message 7 bytes, 4 data", 1, 5s));
  f.sim.send_frame(0x06, Bytes{});
  ASSERT_TRUE(output.wait_for_count("Send message 3 bytes, 0 data", 1, 5s));
  f.sim.configure([](sim::SimConfig& config) { config.reply_delay = 0ms; });
  handle_command(f.window, f.state, "readsettings");
  EXPECT_EQ(f.window.scripts, (Strings{page::settings(test::settings_json(1, 3)), page::version("VEK 2.1.0")}));
  // Every reply the device sent went through whole: two versions, two settings blocks.
  EXPECT_EQ(output.count("message=01 payload=[56, 45, 4b, 20, 32, 2e, 31, 2e, 30]"), 2u);
  EXPECT_EQ(output.count("message=48 payload=[00, 00, 01, 03]"), 2u);
}

TEST(LateReply, ASaveThatTakesAnEarlierLateReplyIsReportedAsTheDeviceAnswering) {
  // As the protocol has it: any message that arrives while the write waits counts as the
  // device's acknowledgement, here the version reply that came too late for its request.
  LateDevice f;
  ASSERT_TRUE(f.state.device);
  f.sim.configure([](sim::SimConfig& config) { config.acknowledge = false; });
  // The version's wait runs out before its answer comes, which then lands in the write's.
  f.state.device->send_request(Message::request(ID_GET_VERSION));
  EXPECT_FALSE(f.state.device->wait_reply(kIdentificationTimeout));
  const auto started = Clock::now();
  handle_command(f.window, f.state, test::writesettings_command(0, 3));
  EXPECT_LT(Clock::now() - started, test::within(kReplyTimeout + kScheduling));
  EXPECT_EQ(f.window.scripts, Strings{"vek.settings_result(true)"});
  ASSERT_TRUE(f.sim.wait_for_frames(2, 1s));
  EXPECT_EQ(f.sim.received_frames().back(), (Bytes{0x07, 0x00, 0x49, 0x01, 0x00, 0x00, 0x03}));

  // With nothing late left, a device that does not acknowledge is reported as not saved.
  f.window.scripts.clear();
  handle_command(f.window, f.state, test::writesettings_command(1, 3));
  EXPECT_EQ(f.window.scripts, Strings{"vek.settings_result(false)"});
}

}  // namespace
}  // namespace vek
