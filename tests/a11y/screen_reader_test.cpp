// What a blind user hears from the unmodified vek-config, with Debian's own screen reader
// in the loop: Orca in the test's own session, the window focused from the start, a VEK
// plugged in while the window searches, a Save, an accelerometer test and a round of Tab,
// all by keyboard. Every change of state is spoken once, the motion test's reports are
// not, and every stop of the Tab round is named.
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "end_to_end_test.hpp"
#include "screen_reader.hpp"
#include "support/port_holder.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

class HeardWithAScreenReader : public EndToEndTest {
 protected:
  void SetUp() override {
    if (const auto why = ScreenReader::unavailable()) GTEST_SKIP() << *why;
    EndToEndTest::SetUp();
    if (IsSkipped()) return;
    reader_.emplace();
    ASSERT_TRUE(reader_->ready()) << reader_->failure();
  }

  void TearDown() override {
    EndToEndTest::TearDown();
    reader_.reset();
  }

  // Waits until the screen reader has said `text` after what it said before; the test
  // goes on from there.
  void hear(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    ASSERT_TRUE(reader_->wait_until_said(text, heard_, timeout))
        << "not said: \"" << text << "\"; said so far:\n" << spoken(reader_->said());
    const auto said = reader_->said();
    for (std::size_t i = heard_; i < said.size(); ++i) {
      if (said[i] == text) {
        heard_ = i + 1;
        return;
      }
    }
  }

  // Types a key and hears its name, as Orca echoes keys.
  void press(const std::string& key, const std::string& echo) {
    screen().type_key(key);
    hear(echo);
  }

  // Everything the screen reader said, from its start, is exactly this.
  void expect_said(const std::vector<std::string>& expected) {
    const auto said = reader_->said();
    EXPECT_EQ(said, expected) << "said:\n" << spoken(said);
  }

  static std::string spoken(const std::vector<std::string>& said) {
    std::string text;
    for (const std::string& utterance : said) text += "  " + utterance + "\n";
    return text;
  }

  std::optional<ScreenReader> reader_;
  std::size_t heard_ = 0;
};

TEST_F(HeardWithAScreenReader, EveryChangeOfStateOnceAndEveryStopOfTheTabRound) {
  ASSERT_NO_FATAL_FAILURE(start({}, {"--motion"}));
  screen().focus();
  ASSERT_NO_FATAL_FAILURE(hear("Searching for VEK..."));

  sim::SimulatedVek& vek = add_device({.version = "VEK 3.1.4", .settings = {0, 0, 0, 0}, .motion_interval = 20ms});
  const std::string port = ports.add(vek.port_path());
  std::string failure;
  ASSERT_TRUE(program().run_in_namespace(ports.plug_in_commands({port}), &failure)) << failure;
  ASSERT_NO_FATAL_FAILURE(hear("Fire on press.", 30s));

  ASSERT_NO_FATAL_FAILURE(press("Tab", "tab"));
  ASSERT_NO_FATAL_FAILURE(hear("Save push button."));
  ASSERT_NO_FATAL_FAILURE(press("Return", "return"));
  ASSERT_NO_FATAL_FAILURE(hear("Saved!"));
  ASSERT_NO_FATAL_FAILURE(hear("Save push button."));
  ASSERT_NO_FATAL_FAILURE(press("Tab", "tab"));
  ASSERT_NO_FATAL_FAILURE(hear("Test accelerometer push button."));
  const std::size_t frames = vek.received_frames().size();
  ASSERT_NO_FATAL_FAILURE(press("space", "space"));
  ASSERT_TRUE(vek.wait_for_frames(frames + 2, 10s)) << "the test's start and stop";
  std::this_thread::sleep_for(500ms);  // the reports that were on their way

  // A round of Tab, with "Save readings..." after the test.
  for (const char* stop : {"Close push button.", "Fire on press.", "Save readings... push button.", "Save push button.",
                           "Test accelerometer push button.", "Close push button."}) {
    ASSERT_NO_FATAL_FAILURE(press("Tab", "tab"));
    ASSERT_NO_FATAL_FAILURE(hear(stop));
  }
  screen().type_key("Return");
  expect_exit_status_zero();

  expect_said({
      "Screen reader on.",
      "Veltrix VEK Configuration Utility frame.",
      "Searching for VEK...",
      "Connecting to " + port + ".",
      "Reading settings...",
      "Device version: VEK 3.1.4.",
      "Firing mode: combo box.",
      "Fire on press.",
      "tab",
      "Save push button.",
      "return",
      "Saved!",
      "Save push button.",
      "tab",
      "Test accelerometer push button.",
      "space",
      "tab",
      "Close push button.",
      "tab",
      "Firing mode: combo box.",
      "Fire on press.",
      "tab",
      "Save readings... push button.",
      "tab",
      "Save push button.",
      "tab",
      "Test accelerometer push button.",
      "tab",
      "Close push button.",
      "return",
  });
}

// A VEK whose port another program holds: the sentence about it is said once, however many
// searches meet it; then the VEK is reached, and when it is unplugged the window says so.
TEST_F(HeardWithAScreenReader, APortProblemAndAnUnpluggedVekAreSaidOnceEach) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 3.1.4", .settings = {0, 0, 0, 0}});
  const std::string port = ports.add(vek.port_path());
  auto holder = std::make_unique<PortHolder>(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {}));
  screen().focus();
  const std::string held = "Found a VEK on " + port + ", but another program is using it: close that program.";
  ASSERT_NO_FATAL_FAILURE(hear(held));
  std::this_thread::sleep_for(2s);  // four more searches meet the held port

  holder.reset();
  ASSERT_NO_FATAL_FAILURE(hear("Fire on press.", 30s));
  std::string failure;
  vek.unplug();
  ASSERT_TRUE(program().run_in_namespace(ports.unplug_commands(port), &failure)) << failure;
  ASSERT_NO_FATAL_FAILURE(hear("VEK disconnected. Searching for VEK..."));
  std::this_thread::sleep_for(2s);  // the searches that follow say nothing new

  expect_said({
      "Screen reader on.",
      "Veltrix VEK Configuration Utility frame.",
      held,
      "Connecting to " + port + ".",
      "Reading settings...",
      "Device version: VEK 3.1.4.",
      "Firing mode: combo box.",
      "Fire on press.",
      "VEK disconnected. Searching for VEK...",
  });
}

}  // namespace
}  // namespace vek::test
