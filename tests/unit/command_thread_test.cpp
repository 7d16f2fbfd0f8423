// The page's commands on the command thread, against simulated VEKs on pseudo-terminals.
// The test's own thread plays the window's: it hands each command over as the window's
// command callback does (CommandThread::dispatch) and runs the work posted to it, so it
// sees what the window would: whether it is ever held up, which page calls come and in
// which order, and how quickly Close ends everything.
#include "commands/command_thread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/page_calls.hpp"
#include "device/discovery.hpp"
#include "support/connected_device.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/firmware_images.hpp"
#include "support/output_capture.hpp"
#include "support/port_alias.hpp"
#include "support/recording_page_link.hpp"
#include "support/temporary_working_directory.hpp"
#include "support/pace.hpp"
#include "support/settings_json.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Frames = std::vector<std::vector<std::uint8_t>>;
using Strings = std::vector<std::string>;

const std::string kWrite = test::writesettings_command(1, 0);
const std::vector<std::uint8_t> kSettingsRequest{0x03, 0x00, 0x48};
const std::vector<std::uint8_t> kWriteRequest{0x07, 0x00, 0x49, 0x01, 0x00, 0x01, 0x00};

bool received(const sim::SimulatedVek& sim, const std::vector<std::uint8_t>& frame) {
  const Frames frames = sim.received_frames();
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// A simulated VEK connected through the page's "connect:" on the command thread; the
// connection's own frames and page calls are forgotten.
struct CommandsOffTheWindow {
  explicit CommandsOffTheWindow(sim::SimConfig config = {}) : sim(std::move(config)) {
    commands = std::move(*CommandThread::start(state, page.page_poster()));
    commands->dispatch(page.window(), "connect:" + sim.port_path());
    // Nothing kept yet: the port is asked as discovery asks one, the identification and then
    // the motion-test stop, which may reach the VEK after the page was told. The tests look
    // at what follows.
    if (!page_calls_reach(1) || !sim.wait_for_frames(2, 5s) || sim.received_frames().back() != test::kMotionStopFrame) {
      ADD_FAILURE() << "not connected";
    }
    sim.clear_received_frames();
    page.scripts.clear();
  }
  ~CommandsOffTheWindow() {
    // The state is the test's own again once the thread has ended.
    commands->stop();
    if (state.device) {
      EXPECT_TRUE(test::stop_device_worker(*state.device));
    }
  }

  // Hands the command over as the window's command callback does; returns how long the
  // window's thread was held.
  Clock::duration dispatch(std::string_view text) {
    const auto started = Clock::now();
    commands->dispatch(page.window(), text);
    return Clock::now() - started;
  }

  // Runs the window's posted work until the page has been called `count` times in all.
  bool page_calls_reach(std::size_t count, std::chrono::milliseconds timeout = 10s) {
    return test::eventually(
        [&] {
          page.run_posted();
          return page.scripts.size() >= count;
        },
        timeout);
  }

  test::DiscardedOutput quiet{DiagnosticStream::output};
  sim::SimulatedVek sim;
  AppState state;
  test::RecordingPageLink page;
  std::unique_ptr<CommandThread> commands;
};

struct Wait {
  const char* what;
  sim::SimConfig device;
  std::string command;
  std::vector<std::uint8_t> waited_for;  // the request whose answer does not come
  std::chrono::milliseconds deadline;    // how long its wait would last
};

// The firmware image the waits send (in the test's working directory), and its begin message.
constexpr std::size_t kImageSize = 4000;
const Wait kSettingsReadNobodyAnswers{"a settings read nobody answers", {.settings_answers_to_drop = INT_MAX},
                                      "readsettings", kSettingsRequest, kReplyTimeout};
const Wait kSaveNobodyAnswers{"a save nobody answers", {.acknowledge = false}, kWrite, kWriteRequest, kReplyTimeout};
const Wait kFirmwareMessageNobodyAnswers{"a firmware message nobody answers",
                                         {.acknowledge = false},
                                         "firmware_start_update",
                                         {0x07, 0x00, 0x42, 0xa0, 0x0f, 0x00, 0x00},
                                         kFirmwareReplyTimeout};

// While a request waits for an answer that never comes, the window's thread is never held
// (each hand-over returns at once, and the page calls of other work still reach it); Close
// ends the wait at once, the commands queued behind it never run, and nothing more reaches
// the device.
TEST(CommandThread, EachKindOfWaitLeavesTheWindowFreeAndEndsAtClose) {
  const test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek.bin", kImageSize);
  for (const Wait& wait : {kSettingsReadNobodyAnswers, kSaveNobodyAnswers, kFirmwareMessageNobodyAnswers}) {
    SCOPED_TRACE(wait.what);
    CommandsOffTheWindow f(wait.device);
    EXPECT_LT(f.dispatch(wait.command), wait.deadline / 10);
    ASSERT_TRUE(test::eventually([&] { return received(f.sim, wait.waited_for); })) << "the request did not go out";
    const auto waiting_since = Clock::now();

    // The page goes on: a second command is queued behind the wait, and the window's
    // thread is free meanwhile.
    EXPECT_LT(f.dispatch(kWrite), wait.deadline / 10);
    const Frames before_close = f.sim.received_frames();

    EXPECT_LT(f.dispatch("close"), wait.deadline / 10);
    EXPECT_EQ(f.page.close_calls, 1);
    f.commands->stop();
    EXPECT_LT(Clock::now() - waiting_since, wait.deadline) << "the wait was waited out";
    // Nothing that was queued went out; what the device had is all it gets.
    EXPECT_EQ(f.sim.received_frames(), before_close);
  }
}

TEST(CommandThread, DiscoveryOfASilentBridgeLeavesTheWindowFreeAndEndsAtClose) {
  sim::SimulatedVek silent({.silent = true});
  const test::PortAlias bridge(silent.port_path(), "silent");
  AppState state;
  state.list_ports = [&] { return std::vector<PortInfo>{{bridge.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}}; };
  test::RecordingPageLink page;
  test::DiscardedOutput quiet(DiagnosticStream::output);
  auto commands = std::move(*CommandThread::start(state, page.page_poster()));

  const auto started = Clock::now();
  commands->dispatch(page.window(), "discover");
  EXPECT_LT(Clock::now() - started, test::within(kPauseBeforeOpen));
  ASSERT_TRUE(silent.wait_for_frames(1, 5s)) << "the bridge was not asked";
  const auto asked = Clock::now();
  commands->dispatch(page.window(), "close");
  commands->stop();
  EXPECT_LT(Clock::now() - asked, kIdentificationTimeout) << "the identification's wait was waited out";
  page.run_posted();
  EXPECT_EQ(page.scripts, Strings{}) << "a round given up tells the page nothing";
  EXPECT_FALSE(state.device);
}

// The page sends a command while an earlier one still waits: it goes after it, and the
// page calls come in the same order with the same arguments as when each command ran to
// its end before the next came (as on the window's own thread).
TEST(CommandThread, ACommandThatComesWhileAnotherWaitsGoesAfterIt) {
  struct Later {
    std::size_t frame;       // the first frame of a later command (counted from 1)...
    std::size_t told_before;  // ...goes out only once this many page calls were made
  };
  const struct {
    const char* what;
    std::vector<std::string> commands;
    std::size_t frames;
    std::size_t page_calls;
    std::vector<Later> later;
  } sequences[] = {
      {"Save pressed twice", {kWrite, kWrite}, 2, 2, {{2, 1}}},
      {"readsettings again while one waits", {"readsettings", "readsettings"}, 4, 4, {{3, 2}}},
      {"test_accel_stop while writesettings waits", {"test_accel", kWrite, "test_accel_stop"}, 3, 1, {{3, 1}}},
  };
  // Late enough answers that each next command comes while the one before waits.
  const sim::SimConfig late{.reply_delay = 150ms};
  const auto page_calls = [](const Strings& scripts) {
    Strings calls;
    for (const std::string& call : scripts) {
      if (!call.starts_with("vek.gun_motion(")) calls.push_back(call);
    }
    return calls;
  };
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    Strings expected_calls;
    Frames expected_frames;
    {
      test::ConnectedDevice one_at_a_time(late);
      for (const std::string& command : sequence.commands) one_at_a_time.command(command);
      expected_calls = page_calls(one_at_a_time.window.scripts);
      ASSERT_TRUE(one_at_a_time.sim.wait_for_frames(sequence.frames, 1s));
      expected_frames = one_at_a_time.sim.received_frames();
    }
    ASSERT_EQ(expected_calls.size(), sequence.page_calls);

    CommandsOffTheWindow f(late);
    for (const std::string& command : sequence.commands) f.dispatch(command);
    for (const Later& later : sequence.later) {
      ASSERT_TRUE(f.sim.wait_for_frames(later.frame, 5s));
      f.page.run_posted();
      EXPECT_GE(page_calls(f.page.scripts).size(), later.told_before)
          << "frame " << later.frame << " went out before the command before it had told the page";
    }
    ASSERT_TRUE(test::eventually([&] {
      f.page.run_posted();
      return page_calls(f.page.scripts).size() >= sequence.page_calls;
    }));
    ASSERT_TRUE(f.sim.wait_for_frames(sequence.frames, 5s));
    EXPECT_EQ(page_calls(f.page.scripts), expected_calls);
    EXPECT_EQ(f.sim.received_frames(), expected_frames);
  }
}

// A VEK pulled out while a request waits for its answer: the page hears it at once, not
// when the wait would have ended.
TEST(CommandThread, AnUnplugDuringAWaitIsToldAtOnce) {
  const test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek.bin", kImageSize);
  for (const Wait& wait : {kSettingsReadNobodyAnswers, kFirmwareMessageNobodyAnswers}) {
    SCOPED_TRACE(wait.what);
    CommandsOffTheWindow f(wait.device);
    f.dispatch(wait.command);
    ASSERT_TRUE(test::eventually([&] { return received(f.sim, wait.waited_for); }));
    const auto pulled = Clock::now();
    f.sim.unplug();
    ASSERT_TRUE(test::eventually([&] {
      f.page.run_posted();
      return std::count(f.page.scripts.begin(), f.page.scripts.end(), "vek.device_gone()") == 1;
    }));
    EXPECT_LT(Clock::now() - pulled, test::within(kReplyTimeout / 2)) << "told when the wait ended, not when the VEK went";
    EXPECT_FALSE(f.state.device) << "the slot still holds the device";
  }
}

// The motion test's reports go to the page on their own way: a command that waits for the
// device does not hold them up.
TEST(CommandThread, ReportsReachThePageWhileACommandWaits) {
  CommandsOffTheWindow f({.acknowledge = false, .motion_interval = 20ms});
  f.dispatch("test_accel");
  f.dispatch(kWrite);
  ASSERT_TRUE(test::eventually([&] { return received(f.sim, kWriteRequest); }));
  const auto write_sent = Clock::now();
  // Reports keep coming while the write waits out its second.
  ASSERT_TRUE(test::eventually([&] {
    f.page.run_posted();
    return std::count_if(f.page.scripts.begin(), f.page.scripts.end(),
                         [](const std::string& call) { return call.starts_with("vek.gun_motion("); }) >= 5;
  }));
  EXPECT_LT(Clock::now() - write_sent, kReplyTimeout) << "the reports waited for the write";
  EXPECT_EQ(std::count(f.page.scripts.begin(), f.page.scripts.end(), "vek.settings_result(false)"), 0);
  f.dispatch("test_accel_stop");
}

// A word outside the command table waits its turn like any other: the commands handed over
// before it run to their end (a settings read the VEK answers late, then a save), and only
// then does the program stop with "not implemented"; what came after it never runs.
TEST(CommandThread, AnUnknownWordStopsTheProgramOnceTheCommandsBeforeItHaveRun) {
  CommandsOffTheWindow f({.reply_delay = 300ms});
  const std::vector<std::uint8_t> motion_start{0x04, 0x00, 0x41, 0x01};
  for (const std::string& text : {std::string("readsettings"), kWrite, std::string("no_such_word"),
                                 std::string("test_accel")}) {
    EXPECT_LT(f.dispatch(text), test::within(50ms)) << text << " held the window";
  }
  bool written_before_the_stop = false;
  ASSERT_TRUE(test::eventually(
      [&] {
        const bool written = received(f.sim, kWriteRequest);
        f.page.run_posted();
        written_before_the_stop = written;
        return f.page.stopped_with.has_value();
      },
      10s));
  EXPECT_EQ(*f.page.stopped_with, CommandError::not_implemented);
  EXPECT_TRUE(written_before_the_stop) << "the save before the unknown word did not reach the VEK first";
  f.commands->stop();
  EXPECT_FALSE(received(f.sim, motion_start)) << "a command after the unknown word ran";
  // The page heard the settings and the save's answer before the program stopped.
  EXPECT_NE(std::find(f.page.scripts.begin(), f.page.scripts.end(), page::settings(test::settings_json(1, 0))),
            f.page.scripts.end());
  EXPECT_NE(std::find(f.page.scripts.begin(), f.page.scripts.end(), "vek.settings_result(true)"), f.page.scripts.end());
}

}  // namespace
}  // namespace vek
