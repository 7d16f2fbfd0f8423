// Discovery against simulated devices over pseudo-terminals, with a port list of the
// test's own. Each rejected candidate costs about 1.25 s, so the cases are grouped.
#include <gtest/gtest.h>

#include <future>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "device/discovery.hpp"
#include "device/identification.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/connected_device.hpp"
#include "support/device_stop.hpp"
#include "support/output_capture.hpp"
#include "support/port_alias.hpp"
#include "support/recording_window.hpp"

namespace vek {
namespace {

using test::Bytes;
using Frames = std::vector<Bytes>;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const Bytes kVersionRequest{0x03, 0x00, 0x01};
// What a candidate that was opened and asked receives: the motion-test stop that opens
// every connection, then the identification request.
const Frames kOpenedAndAsked{test::kMotionStopFrame, kVersionRequest};

PortInfo device_port(const std::string& name) { return PortInfo{name, true, USB_VENDOR_ID, USB_PRODUCT_ID}; }

// A simulated device reachable under a name that discovery accepts.
struct ListedSim {
  ListedSim(std::string tag, sim::SimConfig config) : sim(std::move(config)), alias(sim.port_path(), tag) {}
  const std::string& name() const { return alias.name(); }
  sim::SimulatedVek sim;
  test::PortAlias alias;
};

struct DiscoverRun {
  Lines lines;  // what discovery and the handler wrote, without the worker's frame lines
  Lines scripts;
  Clock::duration took;
};

DiscoverRun discover(AppState& state, std::vector<PortInfo> ports) {
  state.list_ports = [ports] { return ports; };
  test::RecordingWindow window;
  test::OutputCapture output(DiagnosticStream::output);
  const auto started = Clock::now();
  handle_command(window, state, "discover");
  const auto took = Clock::now() - started;
  return DiscoverRun{output.lines(LineSource::host), window.scripts, took};
}

TEST(Discovery, FiltersByIdentityAndNameAndAcceptsOnlyVekIdentification) {
  ListedSim short_reply("short", {.version = "VEK"});
  ListedSim small_letters("small", {.version = "vek 2.1.0"});
  ListedSim broken_text("broken", {.version = "VEK 2\xC3\x28"});
  ListedSim vek("vek", {.version = "VEK "});
  const std::string& target = vek.name();
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  const DiscoverRun run = discover(state, {
                                      // Wrong identity: skipped without a word.
                                      PortInfo{target, false, USB_VENDOR_ID, USB_PRODUCT_ID},
                                      PortInfo{target, true, 0x10C5, USB_PRODUCT_ID},
                                      PortInfo{target, true, USB_VENDOR_ID, 0xEA61},
                                      // Right identity, names never opened.
                                      device_port("/dev/tty.usbserial"),
                                      device_port("com7"),
                                      // Accepted names that cannot be opened.
                                      device_port("COM7"),
                                      device_port("/dev/ttyUSB250"),
                                      // Devices whose answer is not an identification.
                                      device_port(short_reply.name()),
                                      device_port(small_letters.name()),
                                      device_port(broken_text.name()),
                                      device_port(target),
                                  });
  EXPECT_EQ(run.lines, (Lines{
                           "USB serial device on /dev/tty.usbserial",
                           "USB serial device on com7",
                           "USB serial device on COM7",
                           "Connect...",
                           "USB serial device on /dev/ttyUSB250",
                           "Connect...",
                           "USB serial device on " + short_reply.name(),
                           "Connect...",
                           "USB serial device on " + small_letters.name(),
                           "Connect...",
                           "USB serial device on " + broken_text.name(),
                           "Connect...",
                           "USB serial device on " + target,
                           "Connect...",
                           "port=" + target,
                       }));
  EXPECT_EQ(run.scripts, (Lines{"vek.discovered(\"" + target + "\")", "vek.enable_gun_motion_test(false)"}));
  for (const ListedSim* rejected : {&short_reply, &small_letters, &broken_text}) {
    EXPECT_EQ(rejected->sim.received_frames(), kOpenedAndAsked) << rejected->name();
  }
  // The identified device stays connected: connecting to it again opens nothing.
  ASSERT_TRUE(state.device);
  EXPECT_EQ(state.device->port_name(), target);
  EXPECT_EQ(test::output_of([&] { EXPECT_TRUE(Device::connect(state.device, target)); }), "");
  EXPECT_TRUE(state.device->read_settings());
  EXPECT_EQ(state.device->version, "VEK ");
  // Six opened candidates, each after its pause. A rejected one's answer is passed over
  // in case a proper identification follows it (see AnswerTest), so each costs the
  // identification's wait; its worker ends on the stop request at once, without the whole
  // pause after it: the three stops together take less than one such pause.
  EXPECT_GE(run.took, 6 * kPauseBeforeOpen);
  EXPECT_LT(run.took, 6 * kPauseBeforeOpen + 3 * kReplyTimeout + kPauseAfterStop);
}

TEST(Discovery, ASilentCandidateCostsTheWaitTheStopAndThePauseBeforeTheNext) {
  ListedSim silent("silent", {.silent = true});
  ListedSim first("first", {.version = "VEK 2.1.0"});
  ListedSim second("second", {.version = "VEK 2.1.0"});
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  state.motion_test = true;

  auto run = std::async(std::launch::async, [&] {
    return discover(state, {device_port(silent.name()), device_port(first.name()), device_port(second.name())});
  });
  ASSERT_TRUE(silent.sim.wait_for_frames(2, std::chrono::seconds(3)));
  const auto asked_silent = Clock::now();
  ASSERT_TRUE(first.sim.wait_for_frames(2, std::chrono::seconds(5)));
  const auto asked_first = Clock::now();
  const DiscoverRun result = run.get();

  // Wait 1 s, stop (the worker ends at once, well within the pause allowed for it),
  // pause 250 ms, open, ask; each request reaches the line within one worker pass.
  EXPECT_GE(asked_first - asked_silent, kReplyTimeout + kPauseBeforeOpen - milliseconds(100));
  EXPECT_LT(asked_first - asked_silent, kReplyTimeout + kPauseBeforeOpen + kPauseAfterStop);
  EXPECT_EQ(result.lines, (Lines{"USB serial device on " + silent.name(), "Connect...",
                                 "USB serial device on " + first.name(), "Connect...", "port=" + first.name()}));
  EXPECT_EQ(result.scripts, (Lines{"vek.discovered(\"" + first.name() + "\")", "vek.enable_gun_motion_test(true)"}));
  // The first identifying device wins; the second is never opened.
  EXPECT_EQ(second.sim.received_frames(), Frames{});
  ASSERT_TRUE(state.device);
  EXPECT_EQ(state.device->port_name(), first.name());

  // The stop request ended the silent candidate's worker: what that device says now is
  // read by nobody, and its port is free to be opened again.
  EXPECT_EQ(silent.sim.received_frames(), kOpenedAndAsked);
  EXPECT_EQ(test::output_of([&] {
              silent.sim.send_frame(ID_GET_VERSION, Bytes{'V', 'E', 'K', ' '});
              std::this_thread::sleep_for(milliseconds(400));
            }),
            "");
  DeviceSlot reopened;
  const test::StopWorkerAtEnd stop_reopened{reopened};
  EXPECT_TRUE(Device::connect(reopened, silent.name()));
  EXPECT_TRUE(reopened);
}

TEST(Discovery, AsksTheDeviceAlreadyInTheSlotInsteadOfOpeningCandidates) {
  ListedSim held("held", {.version = "VEK 1.0.0"});
  ListedSim listed("listed", {.version = "VEK 2.1.0"});
  ListedSim other("other", {.version = "VEK 3.0.0"});
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  ASSERT_TRUE(Device::connect(state.device, held.name()));
  ASSERT_TRUE(state.device);

  // The held device identifies itself: the candidate's name is the result, the held
  // device stays, and the candidate is never opened.
  const DiscoverRun run = discover(state, {device_port(listed.name())});
  EXPECT_EQ(run.lines, (Lines{"USB serial device on " + listed.name(), "port=" + listed.name()}));
  EXPECT_EQ(run.scripts, (Lines{"vek.discovered(\"" + listed.name() + "\")", "vek.enable_gun_motion_test(false)"}));
  ASSERT_TRUE(state.device);
  EXPECT_EQ(state.device->port_name(), held.name());
  EXPECT_EQ(held.sim.received_frames(), kOpenedAndAsked);
  EXPECT_EQ(listed.sim.received_frames(), Frames{});

  // No longer identifying, it is stopped and released for the first candidate, and the
  // next candidate is opened normally.
  held.sim.configure([](sim::SimConfig& config) { config.silent = true; });
  const DiscoverRun again = discover(state, {device_port(listed.name()), device_port(other.name())});
  EXPECT_EQ(again.lines, (Lines{"USB serial device on " + listed.name(), "USB serial device on " + other.name(),
                                "Connect...", "port=" + other.name()}));
  ASSERT_TRUE(state.device);
  EXPECT_EQ(state.device->port_name(), other.name());
  EXPECT_EQ(listed.sim.received_frames(), Frames{});
  EXPECT_EQ(held.sim.received_frames(), (Frames{test::kMotionStopFrame, kVersionRequest, kVersionRequest}));
}

TEST(Discovery, ReleasesEveryRejectedCandidateWhenNoneIdentifies) {
  ListedSim stranger("stranger", {.version = "XYZ 1"});
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  const DiscoverRun run = discover(state, {device_port(stranger.name()), device_port("/dev/ttyACM250")});
  EXPECT_EQ(run.lines, (Lines{"USB serial device on " + stranger.name(), "Connect...",
                              "USB serial device on /dev/ttyACM250", "Connect...", "port=-"}));
  EXPECT_EQ(run.scripts, (Lines{"vek.discovered(\"-\")", "vek.enable_gun_motion_test(false)"}));
  EXPECT_FALSE(state.device);
}

}  // namespace
}  // namespace vek
