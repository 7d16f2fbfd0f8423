// Version and settings requests against the simulated device over a pseudo-terminal.
#include <gtest/gtest.h>

#include <future>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "device/device.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/connected_device.hpp"
#include "support/output_capture.hpp"
#include "support/settings_json.hpp"
#include "commands/page_calls.hpp"

namespace vek {
namespace {

using test::Bytes;
using Frames = std::vector<Bytes>;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A frame's first byte equals its whole length, 3 for a bare request and 7 for a write with four
// payload bytes; the third byte is the identifier.
const Bytes kVersionRequest{0x03, 0x00, 0x01};
const Bytes kSettingsRequest{0x03, 0x00, 0x48};


// What a read gave, for comparing with what it should have given.
std::optional<VekSettings> settings_read(Device& device) {
  // Keeps the value alone, so that a failed read compares equal to std::nullopt whatever reason it
  // gives.
  auto settings = device.read_settings();
  return settings ? std::optional<VekSettings>(*settings) : std::nullopt;
}

using Connected = test::ConnectedDevice;

// The leading nines differ from both modes, so a block read from the wrong offset would show a 9.
// The block carries no name, hence the empty one.
TEST(ReadSettings, AsksVersionThenSettingsAndTakesTheModesFromBytesTwoAndThree) {
  Connected connected({.version = "VEK 2.1.0", .settings = {9, 9, 1, 2}});
  ASSERT_TRUE(connected.state.device);
  EXPECT_EQ(settings_read(connected.device()), (VekSettings{1, 2, ""}));
  EXPECT_EQ(connected.device().version, "VEK 2.1.0");
  EXPECT_EQ(connected.sim.received_frames(), (Frames{kVersionRequest, kSettingsRequest}));
}

TEST(ReadSettings, KeepsOnlyVersionTextsThatIdentifyAVekAndClearsAnEarlierOne) {
  // One connection serves every case, and accepted and rejected replies alternate: each rejected
  // text must also wipe the version that the case before it left. Reordering the table would lose
  // that check.
  Connected connected;
  ASSERT_TRUE(connected.state.device);
  // A version is kept when it begins with "VEK " (capitals, with the space) and is valid UTF-8.
  // "VEK" fails for want of the space, and \xC3\x28 because \xC3 must be followed by a
  // continuation byte.
  const struct {
    std::string reply;
    std::optional<std::string> version;
  } cases[] = {
      {"VEK 2.1.0", "VEK 2.1.0"},
      {"VEK", std::nullopt},
      {"VEK ", "VEK "},
      {"VEK-2.1", std::nullopt},
      {"VEK \xC3\xA9", "VEK \xC3\xA9"},
      {"vek 2.1.0", std::nullopt},
      {"VEK 1", "VEK 1"},
      {"VEK 2.1\xC3\x28", std::nullopt},
      {"VEK 3", "VEK 3"},
      {"", std::nullopt},
  };
  // The simulator's log is not cleared between cases, so the expected total grows by two a read, a
  // version request and a settings request, up to 20 after the tenth case.
  std::size_t frames = 0;
  for (const auto& c : cases) {
    connected.sim.configure([&](sim::SimConfig& config) { config.version = c.reply; });
    // The settings are read whatever became of the version.
    EXPECT_TRUE(settings_read(connected.device())) << c.reply;
    EXPECT_EQ(connected.device().version, c.version) << testing::PrintToString(c.reply);
    frames += 2;
    EXPECT_EQ(connected.sim.received_frames().size(), frames);
  }
}

// The device's answers are scripted by hand: a silent simulator receives the requests and
// the test answers each once it has arrived.
TEST(ReadSettings, AcceptsOnlyAFourByteSettingsBlockWhateverItsIdentifier) {
  const struct {
    std::uint8_t id;
    Bytes payload;
    std::optional<VekSettings> expected;
  } cases[] = {
      {0x48, {9, 9, 1, 2}, VekSettings{1, 2, ""}},
      {0x77, {0, 0, 0, 255}, VekSettings{0, 255, ""}},
      {0x48, {1, 2, 3, 4, 5}, std::nullopt},
      {0x48, {1, 2, 3}, std::nullopt},
      {0x48, {}, std::nullopt},
  };
  // Silent, the simulator still records requests but sends nothing by itself, which leaves the
  // timing and the content of each reply to the loop below.
  Connected connected({.silent = true});
  ASSERT_TRUE(connected.state.device);
  std::size_t frames = 0;
  for (const auto& c : cases) {
    // The read blocks until it is answered, so it needs its own thread. Without std::launch::async
    // it could be deferred until get(), and the wait for its first request would time out.
    auto reading = std::async(std::launch::async, [&] { return settings_read(connected.device()); });
    // An answer sent before its request would be ignored as an old message, so each is held back
    // until the request has arrived. In the third case, with 4 frames logged, the waits are for 5
    // and then 6.
    ASSERT_TRUE(connected.sim.wait_for_frames(frames + 1, milliseconds(900)));
    connected.sim.send_frame(ID_GET_VERSION, test::bytes_of("VEK 1"));
    ASSERT_TRUE(connected.sim.wait_for_frames(frames + 2, milliseconds(2000)));
    connected.sim.send_frame(c.id, c.payload);
    // get() also ends the other thread's use of the device, so the version can be read here
    // without a race.
    EXPECT_EQ(reading.get(), c.expected) << testing::PrintToString(c.payload);
    // A rejected settings block leaves the version from the same read in place.
    EXPECT_EQ(connected.device().version, "VEK 1");
    frames += 2;
    EXPECT_EQ(connected.sim.received_frames().back(), kSettingsRequest);
  }
}

TEST(ReadSettings, WithoutAnyAnswerGivesNoneAfterBothWaitsAndClearsTheVersion) {
  Connected connected;
  ASSERT_TRUE(connected.state.device);
  // This answered read gives the device a version; otherwise the silent read would have nothing to
  // clear.
  ASSERT_TRUE(connected.device().read_settings());
  ASSERT_TRUE(connected.device().version);

  connected.sim.configure([](sim::SimConfig& config) { config.silent = true; });
  const auto started = Clock::now();
  EXPECT_FALSE(connected.device().read_settings());
  const auto took = Clock::now() - started;
  EXPECT_FALSE(connected.device().version);
  // The identification's wait and the settings', and nothing more.
  EXPECT_GE(took, kIdentificationTimeout + kReplyTimeout - milliseconds(50));
  EXPECT_LT(took, std::chrono::seconds(5));
  // The second pair shows that an unanswered version request does not hold back the settings
  // request, and that neither is sent again.
  EXPECT_EQ(connected.sim.received_frames(),
            (Frames{kVersionRequest, kSettingsRequest, kVersionRequest, kSettingsRequest}));
}

TEST(WriteSettings, SendsTheFourByteBlockAndCountsAnyAnswerAsSuccess) {
  // The payload is 01 00, then the firing mode, then the wifi mode: {0, 3} goes out as 01 00 00
  // 03. The case with reply_id 0x05 is answered under another identifier and still counts as
  // written.
  const struct {
    VekSettings settings;
    bool acknowledge;
    std::optional<std::uint8_t> reply_id;
    Bytes frame;
    bool written;
  } cases[] = {
      {{0, 3, ""}, true, std::nullopt, {0x07, 0x00, 0x49, 0x01, 0x00, 0x00, 0x03}, true},
      // The name never goes to the device.
      {{1, 0, "kitchen"}, true, std::nullopt, {0x07, 0x00, 0x49, 0x01, 0x00, 0x01, 0x00}, true},
      {{255, 255, ""}, true, 0x05, {0x07, 0x00, 0x49, 0x01, 0x00, 0xFF, 0xFF}, true},
      {{1, 0, ""}, false, std::nullopt, {0x07, 0x00, 0x49, 0x01, 0x00, 0x01, 0x00}, false},
  };
  for (const auto& c : cases) {
    // A fresh connection for each case keeps the log down to that case's write, so a repeated
    // frame would show, even where no answer comes.
    Connected connected({.acknowledge = c.acknowledge, .wrong_reply_id = c.reply_id});
    ASSERT_TRUE(connected.state.device);
    const auto started = Clock::now();
    EXPECT_EQ(connected.device().write_settings(c.settings).has_value(), c.written) << c.settings.to_string();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(connected.sim.received_frames(), Frames{c.frame}) << c.settings.to_string();
  }
}

// A message that was already waiting when a request went out cannot be its answer: a
// write the device does not acknowledge must not be reported as saved because of it,
// and a read must not show modes from it.
TEST(SettingsRequests, MessagesWaitingBeforeTheRequestAreNotTakenAsItsReply) {
  Connected connected({.settings = {0, 0, 1, 0}, .acknowledge = false});
  ASSERT_TRUE(connected.state.device);

  // The modes 7, 7 occur nowhere else in this test, so they would give away a queued message taken
  // for an answer.
  connected.sim.send_frame(ID_GET_SETTINGS, Bytes{0, 0, 7, 7});
  std::this_thread::sleep_for(milliseconds(500));  // several worker passes: it is queued
  EXPECT_FALSE(connected.device().write_settings({1, 0, ""}));

  // Two messages, because a read makes two requests: with only one waiting, the version request
  // could swallow it and the settings request would go untested.
  connected.sim.send_frame(ID_GET_SETTINGS, Bytes{0, 0, 7, 7});
  connected.sim.send_frame(ID_SET_SETTINGS, Bytes{0});
  std::this_thread::sleep_for(milliseconds(500));
  // The unacknowledged write above stored the same modes the simulator began with, so 1, 0 is
  // right either way.
  EXPECT_EQ(settings_read(connected.device()), (VekSettings{1, 0, ""}));
  EXPECT_EQ(connected.device().version, "VEK 2.1.0");
}

TEST(ReadSettingsCommand, WritesTheSettingsLineThenTellsThePageSettingsAndVersion) {
  Connected connected({.version = "VEK 2.1.0 \"beta\"", .settings = {0, 0, 1, 0}});
  ASSERT_TRUE(connected.state.device);
  test::OutputCapture output(DiagnosticStream::output);
  connected.command("readsettings");
  const VekSettings read{1, 0, ""};
  // Spelled out, the line is settings=VekSettings { firing_mode: 1, wifi_mode: 0, name: "" }.
  EXPECT_EQ(output.lines(LineSource::host), std::vector<std::string>{"settings=" + read.to_string()});
  EXPECT_EQ(connected.window.scripts, (std::vector<std::string>{page::settings(test::settings_json(1, 0)),
                                                                page::version("VEK 2.1.0 \"beta\"")}));
}

TEST(ReadSettingsCommand, WithoutAVersionTellsOnlyTheSettingsAndWithoutSettingsThatNoneCame) {
  // "VEX 1" is an answer but not a VEK's version, so the page gets no version call while the
  // settings still reach it.
  Connected connected({.version = "VEX 1", .settings = {0, 0, 0, 3}});
  ASSERT_TRUE(connected.state.device);
  connected.command("readsettings");
  EXPECT_EQ(connected.window.scripts, std::vector<std::string>{page::settings(test::settings_json(0, 3))});

  connected.sim.configure([](sim::SimConfig& config) { config.silent = true; });
  connected.window.scripts.clear();
  // Capturing starts after the first command, whose settings line would otherwise be found here.
  test::OutputCapture output(DiagnosticStream::output);
  connected.command("readsettings");
  EXPECT_EQ(output.lines(LineSource::host), std::vector<std::string>{});
  EXPECT_EQ(connected.window.scripts, std::vector<std::string>{"vek.settings_unanswered()"});
}

// A VEK that answers, but with a block this program cannot read, is no silent VEK: the page
// hears which it is, and standard output how many bytes came.
TEST(ReadSettingsCommand, AnAnswerThatIsNoSettingsBlockIsToldApartFromNoAnswer) {
  // The first four bytes would pass as a block with modes 1 and 0, so only the length of five can
  // be the ground for refusal.
  Connected connected({.version = "VEK 3.0.0", .settings_answer = Bytes{0, 0, 1, 0, 9}});
  ASSERT_TRUE(connected.state.device);
  test::OutputCapture output(DiagnosticStream::output);
  connected.command("readsettings");
  EXPECT_EQ(output.lines(LineSource::host),
            std::vector<std::string>{"Settings not read: a settings answer of 5 bytes, where a settings block has 4"});
  EXPECT_EQ(connected.window.scripts, std::vector<std::string>{"vek.settings_unreadable()"});
  EXPECT_EQ(connected.device().version, "VEK 3.0.0");
}

TEST(WriteSettingsCommand, TellsThePageWhetherTheDeviceAnswered) {
  Connected connected({.settings = {0, 0, 0, 2}});
  ASSERT_TRUE(connected.state.device);
  // Members out of order and an unknown one holding nested values must still yield the modes 1 and
  // 2, seen as the last two bytes of the first frame.
  connected.command(R"(writesettings:{"name":"","wifi_mode":2,"firing_mode":1,"x":[{}]})");
  connected.sim.configure([](sim::SimConfig& config) { config.acknowledge = false; });
  connected.command(test::writesettings_command(0, 2));
  EXPECT_EQ(connected.window.scripts,
            (std::vector<std::string>{"vek.settings_result(true)", "vek.settings_result(false)"}));
  // The write reported as failed went out all the same: a false result means that no answer came,
  // not that nothing was sent.
  EXPECT_EQ(connected.sim.received_frames(),
            (Frames{{0x07, 0x00, 0x49, 0x01, 0x00, 0x01, 0x02}, {0x07, 0x00, 0x49, 0x01, 0x00, 0x00, 0x02}}));
  // The device stored both blocks, the unacknowledged one last.
  EXPECT_EQ(settings_read(connected.device()), (VekSettings{0, 2, ""}));
}

}  // namespace
}  // namespace vek
