// The page's one state, on its body as data-state, and the timers that belong to it: what
// the page had planned for a device (a connect, a settings read, the accelerometer test's
// stop) is dropped when the device goes, and settings that do not come are asked for
// again until they do.
#include <nlohmann/json.hpp>

#include "page_fixture.hpp"
#include "support/settings_json.hpp"

namespace vek::test {
namespace {

const std::string kSettingsJson = settings_json(1, 0);
// Longer than any timer the page sets for a device: what it had planned would have gone out.
constexpr std::chrono::milliseconds kPastThePagesTimers{page_timing::test_for_ms + 500};

class PageState : public PageTest {
 protected:
  void SetUp() override { ASSERT_TRUE(page.wait_for_command("discover", 10s)); }
  std::string state() { return page.eval("document.body.dataset.state"); }
  // The port found and connected to, as the host tells the page (the page then reads).
  void connect_to(const std::string& port) {
    call("discovered", {script_string_literal(port)});
    call("connected", {script_string_literal(port)});
  }
  // Which of the three panes shows.
  std::string pane() {
    return page.eval(
        "Array.from(document.querySelectorAll('.page')).filter(p => !p.classList.contains('hidden'))"
        ".map(p => p.dataset.reflect).join()");
  }
};

TEST_F(PageState, EachStepOfTheConversationIsOneStateWithItsPane) {
  EXPECT_EQ(state(), "searching");
  EXPECT_EQ(pane(), "connecting");
  const auto click = [](const char* action) {
    return "document.querySelector('[data-action=" + std::string(action) + "]').click()";
  };
  const struct {
    std::string script;  // a host call, or what a user does
    const char* state;
    const char* pane;
  } steps[] = {
      {page_call("discovered", {script_string_literal("-")}), "searching", "connecting"},
      {page_call("discovered", {script_string_literal("/dev/ttyUSB0")}), "connecting", "connecting"},
      {page_call("connected", {script_string_literal("/dev/ttyUSB0")}), "reading", "connecting"},
      {page_call("settings", {script_string_literal(kSettingsJson)}), "settings", "settings"},
      {click("firmware"), "firmware", "firmware"},
      {click("firmware_cancel"), "settings", "settings"},
      {page_call("device_gone", {}), "gone", "connecting"},
      {page_call("discovered", {script_string_literal("/dev/ttyUSB1")}), "connecting", "connecting"},
  };
  for (const auto& step : steps) {
    page.window().evaluate_script(step.script);
    EXPECT_EQ(state(), step.state) << step.script;
    EXPECT_EQ(pane(), step.pane) << step.script;
  }
}

// Whatever the page had planned for the device that went is not sent: not to the next
// device, nor to the old port after it was found again under another name.
TEST_F(PageState, TheDeviceGoingDropsWhatThePageHadPlannedForIt) {
  const struct {
    const char* what;
    std::function<void()> plan;
    std::string planned;  // the command that must not follow
  } cases[] = {
      {"connecting", [&] { call("discovered", {script_string_literal("/dev/ttyUSB0")}); }, "connect:/dev/ttyUSB0"},
      {"reading", [&] { connect_to("/dev/ttyUSB0"); }, "readsettings"},
      {"reading again", [&] {
         connect_to("/dev/ttyUSB0");
         ASSERT_TRUE(page.wait_for_command("readsettings", 5s, page.commands().size()));
         call("settings_unanswered");
       }, "readsettings"},
      {"the accelerometer test", [&] {
         show_settings(kSettingsJson);
         page.eval("document.querySelector('[data-action=test_accel]').click(); 'started'");
       }, "test_accel_stop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.plan();
    const std::size_t before = page.commands().size();
    call("device_gone");
    EXPECT_EQ(state(), "gone");
    ASSERT_TRUE(page.wait_for_command("discover", 5s, before));
    page.pump(kPastThePagesTimers);
    for (const std::string& command : commands_after(before)) EXPECT_EQ(command, "discover") << c.planned;
    EXPECT_EQ(text(".status"), sentence(Sentence::device_disconnected));
  }
}

// A started accelerometer test is stopped even when the settings pane comes again (a
// second settings call) or the firmware pane takes its place.
TEST_F(PageState, AStartedTestIsStoppedWhileTheDeviceStays) {
  show_settings(kSettingsJson);
  page.eval("document.querySelector('[data-action=test_accel]').click(); 'started'");
  const std::size_t before = page.commands().size();
  call("settings", {script_string_literal(kSettingsJson)});
  page.eval("document.querySelector('[data-action=firmware]').click(); 'updating'");
  ASSERT_TRUE(page.wait_for_command("test_accel_stop", 5s, before));
}

TEST_F(PageState, SettingsThatDoNotComeAreAskedForAgainAndTheUserToldWhatToDo) {
  start_page_clock();
  connect_to("/dev/ttyUSB0");
  ASSERT_TRUE(page.wait_for_command("readsettings", 5s));
  // The first misses are asked again soon, without a word. (Each mark comes a moment after
  // the last asking, which the page's coarse clock could otherwise put at the mark.)
  for (int again = 1; again < page_timing::read_attempts_before_advice; ++again) {
    page.pump(20ms);
    const std::size_t before = page.commands().size();
    call_marked("settings_unanswered");
    ASSERT_TRUE(page.wait_for_command("readsettings", 5s, before)) << again;
    EXPECT_GE(sent_after_mark("readsettings"), at_least(page_timing::read_again_ms)) << again;
    EXPECT_FALSE(visible(".problem")) << again;
  }
  // Then the sentence, and a calmer pace.
  for (int calm = 0; calm < 2; ++calm) {
    page.pump(20ms);
    const std::size_t before = page.commands().size();
    call_marked("settings_unanswered");
    EXPECT_EQ(text(".problem"), sentence(Sentence::not_answering));
    EXPECT_TRUE(visible(".problem"));
    EXPECT_EQ(text(".status"), sentence(Sentence::reading_settings));
    ASSERT_TRUE(page.wait_for_command("readsettings", 5s, before)) << calm;
    EXPECT_GE(sent_after_mark("readsettings"), at_least(page_timing::read_calmly_ms)) << calm;
  }
  // The moment the settings come, the pane shows and the sentence goes.
  show_settings(kSettingsJson);
  EXPECT_EQ(state(), "settings");
  EXPECT_FALSE(visible(".problem"));
  const std::size_t before = page.commands().size();
  page.pump(kPastThePagesTimers);
  EXPECT_TRUE(commands_after(before).empty());
}

// A VEK that answers with settings this program cannot read is told apart from a silent
// one: the sentence says which it was the last time, and goes when the settings come.
TEST_F(PageState, AnAnswerThatCannotBeReadIsNamedAsSuchNotAsSilence) {
  const std::string unreadable = sentence(Sentence::unreadable_settings);
  const std::string not_answering = sentence(Sentence::not_answering);
  connect_to("/dev/ttyUSB0");
  const struct {
    const char* call;
    std::string sentence;  // empty: none yet
  } answers[] = {
      {"settings_unreadable", ""}, {"settings_unreadable", ""}, {"settings_unreadable", unreadable},
      {"settings_unanswered", not_answering}, {"settings_unreadable", unreadable},
  };
  ASSERT_EQ(page_timing::read_attempts_before_advice, 3) << "the cases above advise at the third attempt";
  ASSERT_TRUE(page.wait_for_command("readsettings", 5s));
  for (const auto& answer : answers) {
    const std::size_t before = page.commands().size();
    call(answer.call);
    EXPECT_EQ(text(".problem"), answer.sentence) << answer.call;
    EXPECT_EQ(visible(".problem"), !answer.sentence.empty()) << answer.call;
    ASSERT_TRUE(page.wait_for_command("readsettings", 5s, before)) << "asked again";
  }
  call("settings", {script_string_literal(kSettingsJson)});
  EXPECT_EQ(state(), "settings");
  EXPECT_FALSE(visible(".problem"));
}

// Save, and the VEK is unplugged before the answer: the host tells the page that the
// device has gone, then that the save failed (the forwarder saw the going first). When the
// VEK is found again within the second, its settings pane shows Save, and no line about a
// save that belonged to the device before.
TEST_F(PageState, ASavesAnswerAfterTheDeviceWentLeavesNoLineForTheNextOne) {
  show_settings(kSettingsJson);
  page.click("[data-action=write_settings]");
  ASSERT_FALSE(visible("[data-action=write_settings]"));
  call("device_gone");
  call("settings_result", {"false"});
  EXPECT_FALSE(visible(".saved"));
  connect_to("/dev/ttyUSB1");
  call("settings", {script_string_literal(kSettingsJson)});
  ASSERT_EQ(state(), "settings");
  EXPECT_TRUE(visible("[data-action=write_settings]"));
  EXPECT_FALSE(visible(".saved"));
  page.pump(std::chrono::milliseconds(page_timing::saved_for_ms + 500));  // past the late answer's timer
  EXPECT_TRUE(visible("[data-action=write_settings]"));
  EXPECT_FALSE(visible(".saved"));
  EXPECT_NE(text(".saved"), sentence(Sentence::not_saved));
}

// A timer never starts outside the states it belongs to: an answer "nothing found" that
// finds the page already connecting to a port plans no new search.
TEST_F(PageState, TimersStartOnlyInTheirStates) {
  call("discovered", {script_string_literal("/dev/ttyUSB0")});
  const std::size_t before = page.commands().size();
  call("discovered", {script_string_literal("-")});
  // Past the search's timer, had it started, and the connect's.
  page.pump(std::chrono::milliseconds(page_timing::search_again_ms + page_timing::connect_after_ms + 200));
  EXPECT_EQ(commands_after(before), std::vector<std::string>{"connect:/dev/ttyUSB0"});
}

// The sentence about a port belongs to the host, and stays when the reading advice goes.
TEST_F(PageState, LeavingTheReadingStepTakesOnlyItsOwnSentence) {
  const std::string port_sentence = sentence(Sentence::port_in_use, {{"port", "/dev/ttyUSB0"}});
  call("port_problem", {script_string_literal(port_sentence)});
  connect_to("/dev/ttyUSB0");
  call("device_gone");
  EXPECT_EQ(text(".problem"), port_sentence);
}

}  // namespace
}  // namespace vek::test
