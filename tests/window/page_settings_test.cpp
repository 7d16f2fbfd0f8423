// The settings pane: showing the record, saving an edited copy, and the buttons.
#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/page_calls.hpp"
#include "page_fixture.hpp"
#include "support/eventually.hpp"
#include "support/settings_json.hpp"
#include "support/window_thread_link.hpp"

namespace vek::test {
namespace {

// The default record needs a firing mode that has an option: without one, Save sends nothing and
// stays visible, and the tests that press it would fail.
const std::string kSettings = settings_json();

class SettingsPane : public PageTest {
 protected:
  void SetUp() override { ASSERT_TRUE(page.wait_for_command("discover", 10s)); }

  // Setting selectedIndex from a script fires no change event, so one is dispatched by hand to let
  // the page see the choice as it would a user's.
  void choose_firing_option(int index) {
    page.eval("var f = document.querySelector('.firing'); f.selectedIndex = " + std::to_string(index) +
              "; f.dispatchEvent(new Event('change'))");
  }
};

TEST_F(SettingsPane, ReplacesTheSearchingPaneWithTheFiringModeSelected) {
  const struct {
    int firing_mode;
    std::string selected_index;
  } cases[] = {{1, "1"}, {0, "0"}, {5, "-1"}, {-1, "-1"}};
  // All cases use the same page, so a mode without an option must also clear the earlier choice:
  // after 0 has selected index 0, mode 5 has to give -1, the DOM's value for nothing selected.
  for (const auto& c : cases) {
    show_settings(R"({"firing_mode":)" + std::to_string(c.firing_mode) + R"(,"wifi_mode":1,"name":"x"})");
    EXPECT_EQ(page.eval("document.querySelector('.firing').selectedIndex"), c.selected_index) << c.firing_mode;
    EXPECT_FALSE(visible(".connecting"));
    EXPECT_TRUE(visible(".settings"));
    EXPECT_TRUE(visible("[data-action=write_settings]"));
    EXPECT_TRUE(visible("[data-action=close]"));
    EXPECT_FALSE(visible("[data-action=test_accel]"));
    EXPECT_FALSE(visible("[data-action=firmware]"));
    EXPECT_FALSE(visible(".saved"));
  }
}

TEST_F(SettingsPane, VersionAndMotionReportsFillTheirRowsVerbatim) {
  show_settings(kSettings);
  const std::string version = "VEK 2.1.0 <b>\"beta\"</b> \\ 'q'";
  call("version", {script_string_literal(version)});
  // Had the page parsed the string as HTML, the b tags would be missing from the text; the quotes
  // and the backslash check the script literal's escaping.
  EXPECT_EQ(text(".version"), version);
  call("gun_motion", {script_string_literal("x=1 y=-2 z=<3>")});
  EXPECT_EQ(text(".motion"), "x=1 y=-2 z=<3>");
  EXPECT_EQ(page.eval("document.querySelectorAll('.motion *').length"), "0");  // text, never markup
}

TEST_F(SettingsPane, SaveSendsTheEditedCopyAsCompactJsonInTheReceivedKeyOrder) {
  // Members the page does not know about, in an unusual order, keep their place.
  show_settings(R"({"name":"Range \"7\"", "wifi_mode": 2, "firing_mode": 0, "extra": [1, {"a": null}]})");
  choose_firing_option(1);
  // Taken after the option is chosen, so the count of one below covers just the press of Save.
  const std::size_t before = page.commands().size();
  page.click("[data-action=write_settings]");
  // The whole command must match: the spaces of the received text are gone, "name" still comes
  // first, firing_mode has gone from 0 to 1, and the nested null is kept.
  ASSERT_TRUE(page.wait_for_command(
      R"(writesettings:{"name":"Range \"7\"","wifi_mode":2,"firing_mode":1,"extra":[1,{"a":null}]})", 5s, before));
  EXPECT_EQ(commands_after(before).size(), 1u);
  // The received record itself is unchanged: only the sent copy carries the edit.
  EXPECT_EQ(page.eval("vek.settings_data.firing_mode"), "0");
  EXPECT_FALSE(visible("[data-action=write_settings]"));  // no second press while it is in flight
  EXPECT_FALSE(visible(".saved"));  // nothing is claimed before the host answers
}

TEST_F(SettingsPane, OnlyASuccessfulSaveShowsSavedAndSaveReturnsASecondAfterTheAnswer) {
  const struct {
    std::string_view result;
    Sentence text;
    bool failed_style;
  } cases[] = {
      {"true", Sentence::saved, false},
      {"false", Sentence::not_saved, true},
      {"true", Sentence::saved, false},  // a success after a failure loses the failure's look
  };
  show_settings(kSettings);
  // The selector names the button whose return shown_after_mark() times in the loop.
  start_page_clock("[data-action=write_settings]");
  // The order of the cases matters: the third can only show that the failed class is removed
  // because the second has put it there.
  for (const auto& c : cases) {
    page.click("[data-action=write_settings]");
    // The mark goes on the answer and not on the click, since the second for which the line stays
    // is counted from the answer.
    call_marked("settings_result", {c.result});
    EXPECT_TRUE(visible(".saved")) << c.result;
    EXPECT_EQ(text(".saved"), sentence(c.text));
    EXPECT_EQ(page.eval("document.querySelector('.saved').classList.contains('failed')"),
              c.failed_style ? "true" : "false");
    ASSERT_TRUE(wait_until_visible("[data-action=write_settings]")) << c.result;
    const double back_after = shown_after_mark();
    EXPECT_GE(back_after, at_least(page_timing::saved_for_ms)) << c.result;
    EXPECT_LT(back_after, 3000) << c.result;
    // The line and the button take turns: by the time Save is back, the line must be gone.
    EXPECT_FALSE(visible(".saved"));
  }
  // The last case was a success, so this is the line's ordinary colour. A computed colour can be
  // read even while the element is hidden.
  EXPECT_EQ(page.eval("getComputedStyle(document.querySelector('.saved')).color"), "rgb(221, 221, 221)");
}

TEST_F(SettingsPane, SaveComesBackEvenWhenNoAnswerArrives) {
  show_settings(kSettings);
  start_page_clock("[data-action=write_settings]");
  // With no answer to count from, the mark is the click itself.
  click_marked("[data-action=write_settings]");
  EXPECT_FALSE(visible("[data-action=write_settings]"));
  // This wait has to outlast save_answer_limit_ms, or the test would give up before the page's own
  // timer brings the button back.
  ASSERT_TRUE(wait_until_visible("[data-action=write_settings]", 15s));
  const double back_after = shown_after_mark();
  EXPECT_GE(back_after, at_least(page_timing::save_answer_limit_ms));
  EXPECT_LT(back_after, page_timing::save_answer_limit_ms + 3000);
  EXPECT_FALSE(visible(".saved"));  // no outcome is claimed
}

TEST_F(SettingsPane, AFiringModeWithoutAnOptionMakesSaveSendNothingUntilOneIsPicked) {
  // Mode 5 has no option, so the list shows nothing selected and there is no value to send.
  show_settings(settings_json(5));
  const std::size_t before = page.commands().size();
  page.click("[data-action=write_settings]");
  // Gives a wrongly sent command time to arrive; checking at once could pass too early.
  page.pump(200ms);
  EXPECT_TRUE(commands_after(before).empty());
  EXPECT_FALSE(visible(".saved"));
  EXPECT_TRUE(visible("[data-action=write_settings]"));
  choose_firing_option(0);
  page.click("[data-action=write_settings]");
  // The count still dates from before the first press. Picking an option is enough to make Save
  // work, with no new settings call.
  EXPECT_TRUE(page.wait_for_command(writesettings_command(0, 0), 5s, before));
}

TEST_F(SettingsPane, ButtonsActOnlyAfterSettingsAndOnceEvenAfterASecondSettingsCall) {
  // Before settings nothing is attached: a click reaching the buttons of the device's panes
  // does nothing (the searching pane's "Choose VEK..." is for finding one).
  std::size_t before = page.commands().size();
  // A click() from a script reaches elements even in hidden panes, which a user could not press,
  // so this tests the handlers and not just the visibility.
  page.eval("document.querySelectorAll('.settings .button, .firmware .button').forEach(b => b.click())");
  page.pump(200ms);
  EXPECT_TRUE(commands_after(before).empty());

  // Shown twice on purpose: if each settings call attached the handlers again, the single click
  // below would send "close" twice.
  show_settings(kSettings);
  show_settings(kSettings);
  before = page.commands().size();
  page.click("[data-action=close]");
  page.pump(200ms);
  EXPECT_EQ(commands_after(before), std::vector<std::string>{"close"});
}

TEST_F(SettingsPane, TheMotionButtonAppearsOnlyWhenEnabledAndStays) {
  const struct {
    std::vector<std::string_view> calls;
    bool shown;
  } cases[] = {
      {{"false"}, false},
      {{"false", "true"}, true},
      {{"true", "false"}, true},
  };
  for (const auto& c : cases) {
    // Once shown, the button stays, so a page used for one case would spoil the next; each case
    // gets its own.
    PageHarness fresh;
    ASSERT_TRUE(fresh.wait_for_command("discover", 10s));
    // Enabled while the settings pane is still hidden, as discovery does.
    for (auto value : c.calls) fresh.window().evaluate_script(page_call("enable_gun_motion_test", {value}));
    fresh.show_settings(kSettings);
    // An element that is not displayed, itself or through a parent, has no client rects. The check
    // is written out because visible() takes no page and this one is not the fixture's.
    EXPECT_EQ(fresh.eval("document.querySelector('[data-action=test_accel]').getClientRects().length > 0"),
              c.shown ? "true" : "false");
  }
}

TEST_F(SettingsPane, TestAccelerometerStopsAfterTheTestsLength) {
  call("enable_gun_motion_test", {"true"});
  show_settings(kSettings);
  start_page_clock();
  const std::size_t before = page.commands().size();
  click_marked("[data-action=test_accel]");
  // Nothing is pumped between the click and this check: the start goes out with the press, and
  // only the stop waits for a timer.
  EXPECT_EQ(commands_after(before), std::vector<std::string>{"test_accel"});
  ASSERT_TRUE(page.wait_for_command("test_accel_stop", 10s, before));
  // Both times are measured from the same mark, so their difference is the length of the test,
  // whatever passed between the click and the start.
  const double running_for = sent_after_mark("test_accel_stop") - sent_after_mark("test_accel");
  EXPECT_GE(running_for, at_least(page_timing::test_for_ms));
  EXPECT_LT(running_for, page_timing::test_for_ms + 2000);
  EXPECT_EQ(commands_after(before), (std::vector<std::string>{"test_accel", "test_accel_stop"}));
}

// "Save readings..." comes after the first test, waits disabled while a test runs, and
// says under the chart how the save went, for a few seconds in its place.
TEST_F(SettingsPane, SaveReadingsComesAfterATestAndSaysHowTheSaveWent) {
  call("enable_gun_motion_test", {"true"});
  show_settings(kSettings);
  EXPECT_FALSE(visible("[data-action=save_readings]")) << "before the first test";
  const std::size_t before = page.commands().size();
  page.click("[data-action=test_accel]");
  EXPECT_FALSE(visible("[data-action=save_readings]")) << "during the first test";
  // The first test has to run to its end, because that is what makes the save button appear.
  ASSERT_TRUE(page.wait_for_command("test_accel_stop", 10s, before));
  EXPECT_TRUE(visible("[data-action=save_readings]"));
  EXPECT_EQ(page.eval("document.querySelector('[data-action=save_readings]').getAttribute('aria-disabled')"), "false");

  // During the next test it stays, disabled: a press does nothing.
  page.click("[data-action=test_accel]");
  // The button is disabled through aria-disabled, which does not stop clicks by itself; the page
  // has to ignore the press, as the next lines check.
  EXPECT_EQ(page.eval("document.querySelector('[data-action=save_readings]').getAttribute('aria-disabled')"), "true");
  // Counted after the second test has started, so that the wait below finds that test's stop and
  // not the first one's.
  const std::size_t running = page.commands().size();
  page.click("[data-action=save_readings]");
  EXPECT_EQ(commands_after(running), std::vector<std::string>{});
  ASSERT_TRUE(page.wait_for_command("test_accel_stop", 10s, running));

  const std::size_t saving = page.commands().size();
  page.click("[data-action=save_readings]");
  EXPECT_EQ(commands_after(saving), std::vector<std::string>{"save_readings"});
  // The script comes from the host's own builder, so its form is tested together with the page
  // that receives it. The answer is made up here; no file is written.
  page.window().evaluate_script(page::readings_saved(false, "Read-only file system"));
  EXPECT_EQ(text(".readings-saved"), sentence(Sentence::readings_not_saved, {{"reason", "Read-only file system"}}));
  EXPECT_TRUE(visible(".readings-saved"));
  EXPECT_FALSE(visible("[data-action=save_readings]"));
  EXPECT_EQ(page.eval("getComputedStyle(document.querySelector('.readings-saved')).color"), "rgb(255, 102, 102)");
  // Kept for a person to look at; nothing compares the picture.
  page.screenshot(std::string(VEK_TEST_ARTIFACTS) + "/page-readings-not-saved.png");
  // The reason gives its place back to the button after a while, without a further call from the
  // host.
  ASSERT_TRUE(wait_until_visible("[data-action=save_readings]"));
  EXPECT_FALSE(visible(".readings-saved"));
  // A second answer without another press: the success sentence must replace the failure's text.
  page.window().evaluate_script(page::readings_saved(true, "vek-readings-20261216-101010.csv"));
  EXPECT_EQ(text(".readings-saved"), sentence(Sentence::readings_saved, {{"file", "vek-readings-20261216-101010.csv"}}));
  // It fits between the chart and the buttons.
  EXPECT_EQ(page.eval("document.querySelector('.readings-saved').getBoundingClientRect().bottom <="
                      " document.querySelector('.actions').getBoundingClientRect().top"), "true");
}

TEST_F(SettingsPane, LooksAsStyled) {
  // Enables the motion button first, so that the layout is checked with it among the actions.
  call("enable_gun_motion_test", {"true"});
  show_settings(settings_json(1, 0));
  call("version", {script_string_literal("VEK 2.1.0")});
  call("gun_motion", {script_string_literal("x=12 y=-3 z=998")});
  const struct {
    std::string expression, value;
  } cases[] = {
      {"getComputedStyle(document.querySelector('[data-action=write_settings]')).borderTop", "2px solid rgb(136, 0, 0)"},
      {"getComputedStyle(document.querySelector('[data-action=close]')).borderTop", "2px solid rgb(85, 85, 85)"},
      {"getComputedStyle(document.querySelector('[data-action=close]')).backgroundColor", "rgb(68, 68, 68)"},
      {"getComputedStyle(document.querySelector('[data-action=write_settings]')).cursor", "pointer"},
      {"getComputedStyle(document.querySelector('.version')).fontWeight", "700"},
      {"getComputedStyle(document.querySelector('.row label')).width", "150px"},
      {"document.querySelector('.actions').getBoundingClientRect().bottom", "470"},  // 10px above the bottom
  };
  // Computed styles come back resolved, so colours read as rgb(...) and bold as 700, however the
  // stylesheet writes them.
  for (const auto& c : cases) EXPECT_EQ(page.eval(c.expression), c.value) << c.expression;
  page.pump(200ms);
  page.screenshot(std::string(VEK_TEST_ARTIFACTS) + "/page-settings.png");
}

// The dispatcher behind the page: Close ends the window.
class CloseFromThePage : public PageTest {
 protected:
  // The base, and the page with it, is built before state, so the handler may use state only once
  // construction is over. The test for "close" keeps the page's first "discover" away from it.
  CloseFromThePage() : PageTest([this](Window& window, std::string_view text) {
                         if (text == "close") test::run_on_window_thread(window, state, text);
                       }) {}
  AppState state;
};

TEST_F(CloseFromThePage, TheCloseButtonDestroysTheWindow) {
  ASSERT_TRUE(page.wait_for_command("discover", 10s));
  show_settings(kSettings);
  page.click("[data-action=close]");
  // The condition pumps on each try because the window's events are handled on this same thread;
  // just sleeping between tries would leave the close unprocessed.
  EXPECT_TRUE(eventually([&] {
    page.pump(5ms);
    return page.closed();
  }));
}

}  // namespace
}  // namespace vek::test
