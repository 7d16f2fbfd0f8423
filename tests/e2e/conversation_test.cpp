// The unmodified vek-config against VEKs that do what the protocol allows: ones that
// acknowledge the motion-test requests nobody waits for (promptly, late, or with an
// acknowledgement lost on the cable), one that sends a notice unasked, one that misses a
// settings answer or gives none for a while, and one unplugged at each step of the
// conversation while another is plugged in on a new port.
#include <algorithm>
#include <climits>
#include <thread>

#include "end_to_end_test.hpp"
#include "support/eventually.hpp"
#include "support/kinds_of_vek.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The rows of the connecting pane below its status line, where the sentences go.
constexpr int kNoticeTop = 290;
constexpr int kNoticeBottom = 380;
// The identification, the motion-test stop that follows it, then the version and settings
// requests: what a VEK hears from being found to its settings pane.
const std::vector<Bytes> kConnectedAndRead{
    {0x03, 0x00, 0x01}, {0x04, 0x00, 0x41, 0x00}, {0x03, 0x00, 0x01}, {0x03, 0x00, 0x48}};

// What takes Save's place after a press: the line that says the save was made (text-coloured)
// or that it was not (in the warning colour).
enum class SaveShown { saved, not_saved };

class Conversation : public EndToEndTest {
 protected:
  // Presses Save and waits for the line that takes its place, then for Save to come back.
  std::optional<SaveShown> save(const ButtonBox& save, const std::string& name) {
    screen().click(160, save.middle());
    std::optional<SaveShown> shown;
    const auto answered = screen().wait_for([&](const WindowImage& image) {
      if (find_settings_buttons(image, true).save) return false;
      // The line shows only once the save was answered, or not.
      if (warning_pixels(image, save.top, save.bottom) > 50) {
        shown = SaveShown::not_saved;
      } else if (light_pixels(image, save.top, save.bottom) > 50) {
        shown = SaveShown::saved;
      }
      return shown.has_value();
    });
    if (!answered) return std::nullopt;
    keep(*answered, name);
    if (!screen().wait_for([&](const WindowImage& image) { return find_settings_buttons(image, true).save.has_value(); })) {
      ADD_FAILURE() << "Save did not come back";
    }
    return shown;
  }

  // Runs the accelerometer test and waits until its stop has reached the VEK.
  void motion_test(sim::SimulatedVek& vek, const WindowImage& settings) {
    const std::size_t heard = vek.received_frames().size();
    screen().click(160, find_settings_buttons(settings, true).test_accelerometer->middle());
    ASSERT_TRUE(vek.wait_for_frames(heard + 2, 10s)) << "the test's start and stop";
  }
};

TEST_F(Conversation, AVekThatAcknowledgesTheMotionTestIsFoundReadTestedAndSaved) {
  sim::SimulatedVek& vek = add_device(
      {.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}, .motion_acknowledgement = 0x06, .motion_interval = 20ms});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {"-m"}));

  const WindowImage settings = wait_for_settings_pane(true, "settings");
  ASSERT_FALSE(HasFailure());
  // Found by the first search, the acknowledgement of the connection's stop passed over.
  const Lines found = program().output_lines();
  const auto first_port = std::find_if(found.begin(), found.end(), [](const auto& l) { return l.starts_with("port="); });
  ASSERT_NE(first_port, found.end());
  EXPECT_EQ(*first_port, "port=" + port) << describe(found);
  EXPECT_NE(std::find(found.begin(), found.end(), "message=06 payload=[00]"), found.end()) << "it did acknowledge";
  EXPECT_NE(std::find(found.begin(), found.end(), "settings=VekSettings { firing_mode: 1, wifi_mode: 0, name: \"\" }"),
            found.end());

  // The test runs: reports stream, and the stop goes out two seconds later.
  ASSERT_NO_FATAL_FAILURE(motion_test(vek, settings));
  EXPECT_TRUE(program().wait_for_line("Received gun motion message...", 10s, 20));
  EXPECT_TRUE(eventually([&] { return !vek.motion_running(); }));

  // Save at once after the test: saved, the acknowledgement of the stop not taken for
  // the save's answer (which would leave the save's own answer to the next request).
  EXPECT_EQ(save(*find_settings_buttons(settings, true).save, "saved"), SaveShown::saved);
  ASSERT_NO_FATAL_FAILURE(close_with_button(true));
}

// VEKs that speak unasked, lose a frame on the cable, answer late or not at all: after
// each accelerometer test, every Save at once after it shows what the VEK did.
class AfterATest : public Conversation, public testing::WithParamInterface<KindOfVek> {};

TEST_P(AfterATest, EverySaveShowsWhatTheVekDid) {
  sim::SimulatedVek& vek = add_device(GetParam().config);
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {"-m"}));
  const WindowImage settings = wait_for_settings_pane(true, "settings");
  ASSERT_FALSE(HasFailure());
  const ButtonBox save_button = *find_settings_buttons(settings, true).save;
  const SaveShown expected = GetParam().answers ? SaveShown::saved : SaveShown::not_saved;

  for (int test = 1; test <= 2; ++test) {
    SCOPED_TRACE("after test " + std::to_string(test));
    ASSERT_NO_FATAL_FAILURE(motion_test(vek, settings));
    // Two Saves after the first test, one after the second.
    for (int press = 1; press <= 3 - test; ++press) {
      EXPECT_EQ(save(save_button, "save-" + std::to_string(test) + "-" + std::to_string(press)), expected);
    }
  }
  ASSERT_NO_FATAL_FAILURE(close_with_button(true));
}

INSTANTIATE_TEST_SUITE_P(Vek, AfterATest, testing::ValuesIn(kinds_of_vek()),
                         [](const testing::TestParamInfo<KindOfVek>& info) { return std::string(info.param.name); });

TEST_F(Conversation, AMissedSettingsAnswerIsAskedForAgain) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0", .settings_answers_to_drop = 1});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {}));
  const auto started = Clock::now();
  wait_for_settings_pane(false, "settings");
  ASSERT_FALSE(HasFailure());
  EXPECT_LT(Clock::now() - started, 10s);
  const Lines lines = program().output_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Write DPS command 48"), 2) << describe(lines);
  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

TEST_F(Conversation, AVekThatDoesNotAnswerItsSettingsIsNamedUntilItDoes) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0", .settings_answers_to_drop = INT_MAX});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {}));
  const auto started = Clock::now();
  ASSERT_TRUE(program().wait_for_line("Connect to " + port, 30s));

  const auto named = screen().wait_for(
      [](const WindowImage& image) {
        return shows_status_pane(image) && notice_pixels(image, kNoticeTop, kNoticeBottom) > 50;
      },
      30s);
  ASSERT_TRUE(named) << "no sentence about the silent VEK";
  EXPECT_LT(Clock::now() - started, 15s);
  keep(*named, "not-answering");

  // Asked again at a calm pace: nothing floods standard output.
  const std::size_t asked = program().output_lines().size();
  std::this_thread::sleep_for(4s);
  const Lines asking = program().output_lines();
  EXPECT_LE(std::count(asking.begin() + static_cast<long>(asked), asking.end(), "Write DPS command 48"), 3);
  EXPECT_LT(asking.size() - asked, 60u) << describe(asking);

  // It answers: the settings pane comes with the next asking, the sentence goes.
  vek.configure([](sim::SimConfig& config) { config.settings_answers_to_drop = 0; });
  const auto answered = Clock::now();
  wait_for_settings_pane(false, "settings");
  ASSERT_FALSE(HasFailure());
  EXPECT_LT(Clock::now() - answered, 6s);
  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

// Unplugged at one step of the conversation, while another VEK is plugged in on a new
// port: the window follows the new one to its settings pane, and nothing the page had
// planned for the first reaches either of them.
enum class Step { kConnecting, kReading, kSettings, kAccelerometerTest };

class UnpluggedAt : public EndToEndTest, public testing::WithParamInterface<Step> {};

TEST_P(UnpluggedAt, TheNextVekOnAnotherPortIsFollowedAndHearsNothingMeantForTheFirst) {
  const Step step = GetParam();
  sim::SimulatedVek& first = add_device({.version = "VEK 2.1.0",
                                         .settings_answers_to_drop = step == Step::kReading ? INT_MAX : 0,
                                         .motion_interval = 20ms});
  const std::string first_port = ports.add(first.port_path());
  ASSERT_NO_FATAL_FAILURE(start({first_port}, {"-m"}));

  switch (step) {
    case Step::kConnecting:
      // Between the search's answer and the page's "connect:", half a second later.
      ASSERT_TRUE(program().wait_for_line("port=" + first_port, 30s));
      break;
    case Step::kReading:
      ASSERT_TRUE(program().wait_for_line("Write DPS command 48", 30s, 2));
      break;
    case Step::kSettings:
      wait_for_settings_pane(true, "settings");
      ASSERT_FALSE(HasFailure());
      break;
    case Step::kAccelerometerTest: {
      const WindowImage settings = wait_for_settings_pane(true, "settings");
      ASSERT_FALSE(HasFailure());
      screen().click(160, find_settings_buttons(settings, true).test_accelerometer->middle());
      ASSERT_TRUE(program().wait_for_line("Received gun motion message...", 10s));
      break;
    }
  }
  first.unplug();
  std::string failure;
  ASSERT_TRUE(program().run_in_namespace(ports.unplug_commands(first_port), &failure)) << failure;
  sim::SimulatedVek& second = add_device({.version = "VEK 2.1.1", .settings = {0, 0, 0, 0}});
  const std::string second_port = ports.add(second.port_path());
  ASSERT_TRUE(program().run_in_namespace(ports.plug_in_commands({second_port}), &failure)) << failure;
  ASSERT_TRUE(program().wait_for_line("Device on " + first_port + " is gone", 20s));

  wait_for_settings_pane(true, "settings-of-the-second");
  ASSERT_FALSE(HasFailure());
  // Longer than anything the page plans (the test's stop comes 2 s after its start).
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(second.received_frames(), kConnectedAndRead) << "the second VEK heard only its own conversation";
  const Lines lines = program().output_lines();
  const auto went = std::find(lines.begin(), lines.end(), "Device on " + first_port + " is gone");
  ASSERT_NE(went, lines.end());
  EXPECT_EQ(std::find(went, lines.end(), "Connect to " + first_port), lines.end()) << describe(lines);
  EXPECT_EQ(std::count(went, lines.end(), "Connect to " + second_port), 1) << describe(lines);
  ASSERT_NO_FATAL_FAILURE(close_with_button(true));
}

INSTANTIATE_TEST_SUITE_P(Steps, UnpluggedAt,
                         testing::Values(Step::kConnecting, Step::kReading, Step::kSettings, Step::kAccelerometerTest),
                         [](const testing::TestParamInfo<Step>& info) {
                           switch (info.param) {
                             case Step::kConnecting: return std::string("Connecting");
                             case Step::kReading: return std::string("Reading");
                             case Step::kSettings: return std::string("Settings");
                             case Step::kAccelerometerTest: return std::string("AccelerometerTest");
                           }
                           return std::string();
                         });

}  // namespace
}  // namespace vek::test
