// What a blind user hears from the unmodified vek-config, with Debian's own screen reader
// in the loop: Orca in the test's own session, the window focused from the start, a VEK
// plugged in while the window searches, a Save, an accelerometer test and a round of Tab,
// all by keyboard. Every change of state is spoken once, the motion test's reports are
// not, and every stop of the Tab round is named.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "end_to_end_test.hpp"
#include "screen_reader.hpp"
#include "support/eventually.hpp"
#include "support/port_holder.hpp"
#include "text/sentences.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

// A sentence as Orca says it: with a full stop where it has no end of its own.
std::string as_said(const std::string& text) {
  return text.ends_with('.') || text.ends_with('!') || text.ends_with('?') ? text : text + ".";
}
std::string as_said(Sentence which, SentenceValues values = {}) { return as_said(sentence(which, values)); }
// A control as Orca names it.
std::string button(Sentence which) { return sentence(which) + " push button."; }
std::string firing_list() { return sentence(Sentence::firing_mode) + " combo box."; }

// How many times the program has written the line so far.
std::size_t count_of(const NamespacedProgram& program, const std::string& line) {
  const auto lines = program.output_lines();
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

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
  ASSERT_NO_FATAL_FAILURE(hear(as_said(Sentence::searching)));

  sim::SimulatedVek& vek = add_device({.version = "VEK 3.1.4", .settings = {0, 0, 0, 0}, .motion_interval = 20ms});
  const std::string port = ports.add(vek.port_path());
  std::string failure;
  ASSERT_TRUE(program().run_in_namespace(ports.plug_in_commands({port}), &failure)) << failure;
  ASSERT_NO_FATAL_FAILURE(hear(as_said(Sentence::fire_on_press), 30s));

  ASSERT_NO_FATAL_FAILURE(press("Tab", "tab"));
  ASSERT_NO_FATAL_FAILURE(hear(button(Sentence::save)));
  ASSERT_NO_FATAL_FAILURE(press("Return", "return"));
  ASSERT_NO_FATAL_FAILURE(hear(as_said(Sentence::saved)));
  ASSERT_NO_FATAL_FAILURE(hear(button(Sentence::save)));
  ASSERT_NO_FATAL_FAILURE(press("Tab", "tab"));
  ASSERT_NO_FATAL_FAILURE(hear(button(Sentence::test_accelerometer)));
  const std::size_t frames = vek.received_frames().size();
  ASSERT_NO_FATAL_FAILURE(press("space", "space"));
  ASSERT_TRUE(vek.wait_for_frames(frames + 2, 10s)) << "the test's start and stop";
  // Every report the VEK sent has reached the host, none is still on its way.
  ASSERT_TRUE(eventually([&] {
    return !vek.motion_running() &&
           count_of(program(), "Received gun motion message...") == vek.motion_reports_sent();
  }));

  // A round of Tab, with "Save readings..." after the test.
  for (const std::string& stop : {button(Sentence::close), as_said(Sentence::fire_on_press),
                                  button(Sentence::save_readings), button(Sentence::save),
                                  button(Sentence::test_accelerometer), button(Sentence::close)}) {
    ASSERT_NO_FATAL_FAILURE(press("Tab", "tab"));
    ASSERT_NO_FATAL_FAILURE(hear(stop));
  }
  screen().type_key("Return");
  expect_exit_status_zero();

  expect_said({
      "Screen reader on.",
      "Veltrix VEK Configuration Utility frame.",
      as_said(Sentence::searching),
      as_said(Sentence::connecting_to, {{"port", port}}),
      as_said(Sentence::reading_settings),
      as_said(Sentence::device_version, {{"version", "VEK 3.1.4"}}),
      firing_list(),
      as_said(Sentence::fire_on_press),
      "tab",
      button(Sentence::save),
      "return",
      as_said(Sentence::saved),
      button(Sentence::save),
      "tab",
      button(Sentence::test_accelerometer),
      "space",
      "tab",
      button(Sentence::close),
      "tab",
      firing_list(),
      as_said(Sentence::fire_on_press),
      "tab",
      button(Sentence::save_readings),
      "tab",
      button(Sentence::save),
      "tab",
      button(Sentence::test_accelerometer),
      "tab",
      button(Sentence::close),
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
  const std::string held = as_said(Sentence::port_in_use_by, {{"port", port}, {"program", PortHolder::kProgram}});
  ASSERT_NO_FATAL_FAILURE(hear(held));
  // Four more searches meet the held port.
  ASSERT_TRUE(program().wait_for_line("port=-", 10s, count_of(program(), "port=-") + 4));

  holder.reset();
  ASSERT_NO_FATAL_FAILURE(hear(as_said(Sentence::fire_on_press), 30s));
  std::string failure;
  vek.unplug();
  ASSERT_TRUE(program().run_in_namespace(ports.unplug_commands(port), &failure)) << failure;
  ASSERT_NO_FATAL_FAILURE(hear(as_said(Sentence::device_disconnected)));
  // The searches that follow say nothing new.
  ASSERT_TRUE(program().wait_for_line("port=-", 10s, count_of(program(), "port=-") + 4));

  expect_said({
      "Screen reader on.",
      "Veltrix VEK Configuration Utility frame.",
      held,
      as_said(Sentence::connecting_to, {{"port", port}}),
      as_said(Sentence::reading_settings),
      as_said(Sentence::device_version, {{"version", "VEK 3.1.4"}}),
      firing_list(),
      as_said(Sentence::fire_on_press),
      as_said(Sentence::device_disconnected),
  });
}

}  // namespace
}  // namespace vek::test
