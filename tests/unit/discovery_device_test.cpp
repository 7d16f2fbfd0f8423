// Discovery against simulated devices over pseudo-terminals, with a port list of the
// test's own. Every candidate is asked at once, so a round costs one pause and at most one
// identification wait however many candidates there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "device/discovery.hpp"
#include "device/identification.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/connected_device.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/output_capture.hpp"
#include "support/port_alias.hpp"
#include "support/recording_page_link.hpp"
#include "support/pace.hpp"

namespace vek {
namespace {

using test::Bytes;
using Frames = std::vector<Bytes>;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const Bytes kVersionRequest{0x03, 0x00, 0x01};
// What a candidate that was opened and asked receives: the identification request alone.
const Frames kOpenedAndAsked{kVersionRequest};
// What a VEK that discovery keeps receives: the identification, then the stop of a motion
// test it may have been left running.
const Frames kIdentifiedAndStopped{kVersionRequest, test::kMotionStopFrame};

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
  test::RecordingPageLink window;
  test::OutputCapture output(DiagnosticStream::output);
  const auto started = Clock::now();
  handle_command(window, state, "discover");
  const auto took = Clock::now() - started;
  return DiscoverRun{output.lines(LineSource::host), window.scripts, took};
}

// The lines a round writes: every port with the VEK's identity in the listing's order,
// then a "Connect..." from each candidate opened, then the result.
Lines listed_then_connected(const Lines& listed, std::size_t connects, const std::string& result) {
  Lines lines;
  for (const std::string& name : listed) lines.push_back("USB serial device on " + name);
  lines.insert(lines.end(), connects, "Connect...");
  lines.push_back("port=" + result);
  return lines;
}

// The same where a VEK ends the round: the candidates not yet opened by then (each after
// its pause) are given up unopened, so at least the VEK's own "Connect..." and at most all.
testing::AssertionResult listed_then_some_connected(const Lines& lines, const Lines& listed, const std::string& result) {
  for (std::size_t connects = 1; connects <= listed.size(); ++connects) {
    if (lines == listed_then_connected(listed, connects, result)) return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << testing::PrintToString(lines);
}

// What a candidate that was let go received: the motion-test stop that opens every
// connection and the identification request, or only as much of it as had gone out when
// a VEK ended the round.
testing::AssertionResult opened_and_asked_or_given_up(const Frames& received) {
  if (received.size() <= kOpenedAndAsked.size() && std::equal(received.begin(), received.end(), kOpenedAndAsked.begin())) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << testing::PrintToString(received);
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
  EXPECT_TRUE(listed_then_some_connected(run.lines,
                                         {"/dev/tty.usbserial", "com7", "COM7", "/dev/ttyUSB250", short_reply.name(),
                                          small_letters.name(), broken_text.name(), target},
                                         target));
  EXPECT_EQ(run.scripts, (Lines{"vek.discovered(\"" + target + "\")", "vek.enable_gun_motion_test(false)"}));
  for (const ListedSim* rejected : {&short_reply, &small_letters, &broken_text}) {
    EXPECT_TRUE(opened_and_asked_or_given_up(rejected->sim.received_frames())) << rejected->name();
  }
  // The identified device stays connected: connecting to it again opens nothing.
  ASSERT_TRUE(state.device);
  EXPECT_EQ(state.device->port_name(), target);
  ASSERT_TRUE(vek.sim.wait_for_frames(2, std::chrono::seconds(2)));
  EXPECT_EQ(vek.sim.received_frames(), kIdentifiedAndStopped);
  EXPECT_EQ(test::output_of([&] { EXPECT_TRUE(Device::connect(state.device, target)); }), "");
  EXPECT_TRUE(state.device->read_settings());
  EXPECT_EQ(state.device->version, "VEK ");
  // The wrong answers are passed over in case a proper identification follows them (see
  // AnswerTest), so each of those candidates would wait out the identification's second;
  // the VEK's answer ends the round for all of them.
  EXPECT_GE(run.took, kPauseBeforeOpen);
  EXPECT_LT(run.took, test::within(kPauseBeforeOpen + kIdentificationTimeout));
}

TEST(Discovery, AVekBehindFiveSilentBridgesIsFoundAsFastAsAVekAlone) {
  std::vector<std::unique_ptr<ListedSim>> silent;
  for (int i = 0; i < 5; ++i) silent.push_back(std::make_unique<ListedSim>("silent" + std::to_string(i), sim::SimConfig{.silent = true}));
  ListedSim vek("vek", {.version = "VEK 2.1.0"});
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  state.motion_test = true;
  std::vector<PortInfo> ports;
  Lines listed;
  for (const auto& bridge : silent) {
    ports.push_back(device_port(bridge->name()));
    listed.push_back(bridge->name());
  }
  ports.push_back(device_port(vek.name()));
  listed.push_back(vek.name());

  const DiscoverRun run = discover(state, ports);
  EXPECT_TRUE(listed_then_some_connected(run.lines, listed, vek.name()));
  EXPECT_EQ(run.scripts, (Lines{"vek.discovered(\"" + vek.name() + "\")", "vek.enable_gun_motion_test(true)"}));
  ASSERT_TRUE(state.device);
  EXPECT_EQ(state.device->port_name(), vek.name());
  // Asked one after another, the five silent bridges would cost their identification
  // waits first; asked at once, the VEK's answer ends the round.
  EXPECT_LT(run.took, test::within(kPauseBeforeOpen + kIdentificationTimeout));

  // Each bridge was let go the moment the VEK answered: what it says now is read by
  // nobody, and its port is free to be opened again.
  for (const auto& bridge : silent) {
    EXPECT_TRUE(opened_and_asked_or_given_up(bridge->sim.received_frames())) << bridge->name();
    EXPECT_EQ(test::output_of([&] {
                bridge->sim.send_frame(ID_GET_VERSION, Bytes{'V', 'E', 'K', ' '});
                std::this_thread::sleep_for(milliseconds(50));
              }),
              "");
    DeviceSlot reopened;
    const test::StopWorkerAtEnd stop_reopened{reopened};
    EXPECT_TRUE(Device::connect(reopened, bridge->name())) << bridge->name();
    EXPECT_TRUE(reopened);
  }
}

TEST(Discovery, OfTwoVeksInOneRoundOneIsKeptAndTheOtherLetGo) {
  ListedSim first("first", {.version = "VEK 2.1.0"});
  ListedSim second("second", {.version = "VEK 2.1.0"});
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  const DiscoverRun run = discover(state, {device_port(first.name()), device_port(second.name())});
  ASSERT_TRUE(state.device);
  const std::string kept = state.device->port_name();
  ASSERT_TRUE(kept == first.name() || kept == second.name()) << kept;
  EXPECT_TRUE(listed_then_some_connected(run.lines, {first.name(), second.name()}, kept));
  const std::string& other = kept == first.name() ? second.name() : first.name();
  DeviceSlot reopened;
  const test::StopWorkerAtEnd stop_reopened{reopened};
  EXPECT_TRUE(test::eventually([&] { return Device::connect(reopened, other).has_value(); }, milliseconds(1000)))
      << "the other VEK's port stayed taken";
}

TEST(Discovery, TheProgramsEndGivesTheRoundUpAtOnce) {
  ListedSim silent("silent", {.silent = true});
  AppState state;
  std::stop_source program;
  state.program_ending = program.get_token();
  state.list_ports = [&] { return std::vector<PortInfo>{device_port(silent.name())}; };
  test::RecordingPageLink window;
  test::DiscardedOutput quiet(DiagnosticStream::output);
  auto round = std::async(std::launch::async, [&] {
    const auto started = Clock::now();
    handle_command(window, state, "discover");
    return Clock::now() - started;
  });
  ASSERT_TRUE(silent.sim.wait_for_frames(1, std::chrono::seconds(3)));
  program.request_stop();
  EXPECT_LT(round.get(), kPauseBeforeOpen + kIdentificationTimeout) << "the identification's wait was waited out";
  EXPECT_FALSE(state.device);
  EXPECT_EQ(silent.sim.received_frames(), kOpenedAndAsked);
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
  EXPECT_EQ(held.sim.received_frames(), Frames{kVersionRequest});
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
  EXPECT_EQ(held.sim.received_frames(), (Frames{kVersionRequest, kVersionRequest}));
}

TEST(Discovery, ReleasesEveryRejectedCandidateWhenNoneIdentifies) {
  ListedSim stranger("stranger", {.version = "XYZ 1"});
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  const DiscoverRun run = discover(state, {device_port(stranger.name()), device_port("/dev/ttyACM250")});
  EXPECT_EQ(run.lines, listed_then_connected({stranger.name(), "/dev/ttyACM250"}, 2, "-"));
  EXPECT_EQ(run.scripts, (Lines{"vek.discovered(\"-\")", "vek.enable_gun_motion_test(false)"}));
  EXPECT_FALSE(state.device);
}

}  // namespace
}  // namespace vek
