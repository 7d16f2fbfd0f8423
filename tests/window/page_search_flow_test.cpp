// The searching, connecting and reading steps as the page drives them.
#include <iostream>

#include "page_fixture.hpp"

namespace vek::test {
namespace {

using Clock = std::chrono::steady_clock;

// Each test here starts with the page's first "discover" already in page.commands(), so tests
// count the commands before they act and look only at what follows that count.
class SearchFlow : public PageTest {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a page
  // that never started.
  void SetUp() override { ASSERT_TRUE(page.wait_for_command("discover", 10s)); }
};

// A plain TEST, because the clock has to start before the page is built; a fixture would have
// built it before the body runs.
TEST(PageLoad, SendsDiscoverOnceAsItsFirstCommand) {
  const auto start = Clock::now();
  PageHarness page;
  ASSERT_TRUE(page.wait_for_command("discover", 10s));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  std::cout << "window opened to first \"discover\": " << elapsed.count() << " ms\n";
  // The time is only recorded, as a property of the test's result; apart from the 10 s limit
  // above, no bound is asserted on it.
  RecordProperty("first_discover_ms", static_cast<int>(elapsed.count()));
  // A repeated "discover" can only be ruled out by waiting for it. The exact comparison below then
  // shows both that it came first and that it came once.
  page.pump(300ms);
  EXPECT_EQ(page.commands(), std::vector<std::string>{"discover"});
}

TEST_F(SearchFlow, StartsOnTheSearchingPane) {
  const struct {
    std::string expression, value;
  } cases[] = {
      {text_of(".connecting .status"), sentence(Sentence::searching)},
      {text_of(".connecting .footer"), sentence(Sentence::connect_hint)},
      {text_of("header h1 > div"), sentence(Sentence::header_product)},
      {"Array.from(document.querySelectorAll('header h1 .r > div')).map(d => d.textContent).join('|')",
       sentence(Sentence::header_configuration) + "|" + sentence(Sentence::header_utility)},
      {"document.title", ""},
      {"document.documentElement.lang", "en"},
      {"document.characterSet", "UTF-8"},
      {"Array.from(document.querySelectorAll('.page')).map(p => p.dataset.reflect).join()",
       "connecting,settings,firmware"},
      {"Array.from(document.querySelectorAll('.page')).map(p => p.className).join()",
       "page connecting,page settings hidden,page firmware hidden"},
      {"Array.from(document.querySelectorAll('.button')).map(b => b.dataset.action + '=' + b.textContent).join()",
       "choose_port=" + sentence(Sentence::choose_vek) + ",save_readings=" + sentence(Sentence::save_readings) +
           ",write_settings=" + sentence(Sentence::save) +
           ",test_accel=" + sentence(Sentence::test_accelerometer) + ",firmware=" +
           sentence(Sentence::update_firmware) + ",close=" + sentence(Sentence::close) +
           ",firmware_cancel=" + sentence(Sentence::cancel)},
      {"Array.from(document.querySelectorAll('.firing option')).map(o => o.value + '=' + o.text).join()",
       "0=" + sentence(Sentence::fire_on_press) + ",1=" + sentence(Sentence::fire_on_release)},
      {"document.querySelector('progress').max + '/' + document.querySelector('progress').value", "100/77"},
      {text_of(".saved"), sentence(Sentence::saved)},
      {"typeof vek.settings_data", "undefined"},
      {"getComputedStyle(document.body).backgroundColor", "rgb(51, 51, 51)"},
      {"getComputedStyle(document.querySelector('.main')).borderTop", "1px solid rgb(255, 0, 0)"},
  };
  // EXPECT lets every case run after a mismatch, and the expression names the one that failed.
  // Results are compared as text, so a number such as 100 is written "100" in the table.
  for (const auto& c : cases) EXPECT_EQ(page.eval(c.expression), c.value) << c.expression;
  EXPECT_TRUE(visible(".connecting .status"));
  // The browser's "Choose VEK..." waits for its host to offer it, which the desktop never does.
  for (const char* hidden : {".settings", ".firmware", ".saved", "[data-action=test_accel]", "[data-action=firmware]",
                             "[data-action=save_readings]", "[data-action=choose_port]"}) {
    // ".saved" already holds its sentence in the table above, so text alone says nothing about
    // what the user sees; visibility has to be checked separately.
    EXPECT_FALSE(visible(hidden)) << hidden;
  }
}

TEST_F(SearchFlow, NoPortAsksAgainHalfASecondAfterEachAnswer) {
  start_page_clock();
  for (int round = 0; round < 3; ++round) {
    // Counted before the answer is given, so that the wait below cannot be satisfied by a
    // "discover" from an earlier round.
    const std::size_t before = page.commands().size();
    call_marked("discovered", {script_string_literal("-")});
    ASSERT_TRUE(page.wait_for_command("discover", 5s, before)) << "round " << round;
    const double delay = sent_after_mark("discover");
    // The lower bound is the rule under test; the 3000 ms upper bound leaves a slow machine ample
    // room beyond the half second.
    EXPECT_GE(delay, at_least(page_timing::search_again_ms)) << "round " << round;
    EXPECT_LT(delay, 3000) << "round " << round;
    // One answer may plan only one search: a timer left running from an earlier round would show
    // here as a second "discover".
    EXPECT_EQ(commands_after(before), std::vector<std::string>{"discover"});
    EXPECT_EQ(text(".status"), sentence(Sentence::searching));
  }
}

TEST_F(SearchFlow, APortIsShownAndConnectedToHalfASecondLater) {
  start_page_clock();
  // The last name holds quotes, a backslash, a newline and U+2028 (bytes E2 80 A8), which older
  // JavaScript treats as a line end inside a string. It must survive the trip into the script and
  // back unchanged.
  const std::string ports[] = {"/dev/ttyUSB0", "COM7", "/dev/tty \"odd\\name\"\nline\xE2\x80\xA8"};
  for (const std::string& port : ports) {
    const std::size_t before = page.commands().size();
    call_marked("discovered", {script_string_literal(port)});
    // Read before any waiting: the status changes within the call itself, and only the command is
    // delayed.
    EXPECT_EQ(text(".status"), sentence(Sentence::connecting_to, {{"port", port}}));
    ASSERT_TRUE(page.wait_for_command("connect:" + port, 5s, before)) << port;
    const double delay = sent_after_mark("connect:" + port);
    EXPECT_GE(delay, at_least(page_timing::connect_after_ms)) << port;
    EXPECT_LT(delay, 3000) << port;
    // The page is not sent back to searching between ports, so this also shows that a new port
    // brings no second connect to the one before.
    EXPECT_EQ(commands_after(before), std::vector<std::string>{"connect:" + port});
  }
}

TEST_F(SearchFlow, ConnectedReadsTheSettingsHalfASecondLater) {
  start_page_clock();
  call("discovered", {script_string_literal("/dev/ttyUSB0")});
  // Counted while the connect planned by "discovered" is still pending. As "connected" follows at
  // once, the exact list at the end shows that this pending connect was dropped and not sent ahead
  // of "readsettings".
  const std::size_t before = page.commands().size();
  call_marked("connected", {script_string_literal("/dev/ttyUSB0")});
  EXPECT_EQ(text(".status"), sentence(Sentence::reading_settings));
  ASSERT_TRUE(page.wait_for_command("readsettings", 5s, before));
  const double delay = sent_after_mark("readsettings");
  EXPECT_GE(delay, at_least(page_timing::read_after_ms));
  EXPECT_LT(delay, 3000);
  EXPECT_EQ(commands_after(before), std::vector<std::string>{"readsettings"});
  EXPECT_TRUE(visible(".connecting"));  // it waits there until the settings arrive
}

}  // namespace
}  // namespace vek::test
