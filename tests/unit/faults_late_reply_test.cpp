// A device that answers after the host has stopped waiting. Replies are matched to
// requests by arrival order only, so a reply that arrives while the next request waits is
// taken as that request's answer. What must hold: no crash, no settings made up from a
// reply to another request, every frame handed on unaltered, and a later exchange with a
// prompt device is right again.
#include <gtest/gtest.h>

#include <thread>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/connected_device.hpp"
#include "support/output_capture.hpp"
#include "support/recording_window.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Past the host's 1 s wait, and short of the second one: each reply lands in the wait of
// the request after the one it answers.
constexpr auto kLate = 1500ms;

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
  EXPECT_LT(took, 2s + 3s) << "each request ends by its own one-second deadline";
  ASSERT_TRUE(f.sim.wait_for_frames(2, 1s));

  // The settings reply arrives later still, with nobody waiting; the next read discards it
  // as stale, so a prompt device is read correctly again.
  ASSERT_TRUE(output.wait_for_count("Send message 7 bytes, 4 data", 1, 5s));
  // The worker says so just before it hands the reply on; let it get there.
  std::this_thread::sleep_for(200ms);
  f.sim.configure([](sim::SimConfig& config) { config.reply_delay = 0ms; });
  handle_command(f.window, f.state, "readsettings");
  EXPECT_EQ(f.window.scripts, (Strings{
                                  R"(vek.settings("{\"firing_mode\":1,\"wifi_mode\":3,\"name\":\"\"}"))",
                                  R"(vek.version("VEK 2.1.0"))",
                              }));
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
  f.state.device->send_request(Message::request(ID_GET_VERSION));
  EXPECT_FALSE(f.state.device->wait_reply(1s));
  const auto started = Clock::now();
  handle_command(f.window, f.state, R"(writesettings:{"firing_mode":0,"wifi_mode":3,"name":""})");
  EXPECT_LT(Clock::now() - started, 1s + 3s);
  EXPECT_EQ(f.window.scripts, Strings{"vek.settings_result(true)"});
  ASSERT_TRUE(f.sim.wait_for_frames(2, 1s));
  EXPECT_EQ(f.sim.received_frames().back(), (Bytes{0x07, 0x00, 0x49, 0x01, 0x00, 0x00, 0x03}));

  // With nothing late left, a device that does not acknowledge is reported as not saved.
  f.window.scripts.clear();
  handle_command(f.window, f.state, R"(writesettings:{"firing_mode":1,"wifi_mode":3,"name":""})");
  EXPECT_EQ(f.window.scripts, Strings{"vek.settings_result(false)"});
}

}  // namespace
}  // namespace vek
