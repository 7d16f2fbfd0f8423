// The accelerometer test's live chart in the real page: every number of each report a
// series named by the word before its "=", drawn over the test's two seconds with a
// legend, kept until the next test starts, and never a way for report text to become
// markup or script.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "commands/page_calls.hpp"
#include "page_fixture.hpp"
#include "support/series_cases.hpp"
#include "support/settings_json.hpp"

namespace vek::test {
namespace {

class MotionChart : public PageTest {
 protected:
  void SetUp() override { show_settings(settings_json()); }
  void report(std::string_view text) { page.window().evaluate_script(page::gun_motion(text)); }
  void start_test() { page.eval("document.querySelector('[data-action=test_accel]').click(); 'started'"); }
  // What the chart shows (its series, its rows of seconds and values, its x axis), the
  // legend's text and the canvases it draws on.
  nlohmann::json chart_state() {
    return nlohmann::json::parse(page.eval(
        "JSON.stringify(Object.assign({ labels: [], rows: [] }, chart.shown(), {"
        " legend: document.querySelector('.chart-legend').textContent,"
        " canvases: document.querySelectorAll('.chart canvas').length }))"));
  }
  // Runs the page until the chart shows this many rows.
  bool drawn(std::size_t rows) {
    return wait_until("(chart.shown() || { rows: [] }).rows.length", std::to_string(rows), 5s);
  }
};

TEST_F(MotionChart, EachNumberIsASeriesNamedByTheWordBeforeItsEquals) {
  ASSERT_FALSE(visible(".chart")) << "no chart before the first test";
  report("x=1 y=2 z=3");  // a report outside a test is shown but not charted
  EXPECT_EQ(chart_state()["rows"].size(), 0u);

  start_test();
  ASSERT_TRUE(visible(".chart"));
  report("x=12 y=-3 z=981");
  report("x=13 y=-2.5 z=980 n=4");  // a series that appears later
  report("tilt 7 and 8");           // numbers without names
  ASSERT_TRUE(drawn(3));
  EXPECT_EQ(text(".motion"), "tilt 7 and 8") << "the text row shows every report, as before";
  const auto state = chart_state();
  EXPECT_EQ(state["labels"], (nlohmann::json{"x", "y", "z", "n", "value 1", "value 2"}));
  ASSERT_EQ(state["rows"].size(), 3u);
  EXPECT_EQ(state["rows"][0][1], 12);
  EXPECT_EQ(state["rows"][0][2], -3);
  EXPECT_EQ(state["rows"][1][2], -2.5);
  EXPECT_EQ(state["rows"][0][4], nullptr) << "n had no value before it first came";
  EXPECT_EQ(state["rows"][2][5], 7);
  EXPECT_GE(state["canvases"].get<int>(), 1);
  const std::string legend = state["legend"];
  for (const char* name : {"x", "y", "z", "n"}) EXPECT_NE(legend.find(name), std::string::npos) << legend;
  // The x axis spans the test's two seconds.
  EXPECT_GE(state["x_range"][1].get<double>(), 2);
  page.screenshot(std::string(VEK_TEST_ARTIFACTS) + "/motion-chart.png");
}

TEST_F(MotionChart, StaysAfterTheTestAndStartsAfreshWithTheNext) {
  start_test();
  report("x=1 y=2");
  report("x=2 y=3");
  ASSERT_TRUE(drawn(2));
  ASSERT_TRUE(page.wait_for_command("test_accel_stop", 5s));
  page.pump(300ms);
  EXPECT_TRUE(visible(".chart"));
  EXPECT_EQ(chart_state()["rows"].size(), 2u);

  start_test();
  EXPECT_EQ(chart_state()["rows"].size(), 0u);
  report("a=5");
  ASSERT_TRUE(drawn(1));
  EXPECT_EQ(chart_state()["labels"], (nlohmann::json{"a"}));
}

TEST_F(MotionChart, ReportTextNeverBecomesMarkupOrScript) {
  page.eval("window.__pwned = undefined");
  start_test();
  report("<img src=x onerror=\"window.__pwned=1\">=1 <b>=2 x=3");
  report("</script><script>window.__pwned=1</script>=4 y=5");
  report("javascript:window.__pwned=1=6 __proto__=7 constructor=8");
  ASSERT_TRUE(drawn(3));
  page.pump(300ms);
  EXPECT_EQ(page.eval("typeof window.__pwned"), "undefined");
  EXPECT_EQ(page.eval("document.querySelectorAll('.chart img, .chart script, .chart b').length"), "0");
  const nlohmann::json state = chart_state();
  for (const auto& label : state["labels"]) {
    const std::string name = label;
    EXPECT_TRUE(name.starts_with("value ") || name.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos) << name;
  }
  // Names that every script object inherits are series like any other, with their values.
  const auto& labels = state["labels"];
  const auto& last_row = state["rows"].back();
  for (const auto& [name, value] : {std::pair{"__proto__", 7}, std::pair{"constructor", 8}}) {
    const auto at = std::find(labels.begin(), labels.end(), name);
    ASSERT_NE(at, labels.end()) << name << " is not charted";
    EXPECT_EQ(last_row[1 + (at - labels.begin())], value) << name;
  }
}

// The chart names its series and takes their values by the rule the host's saved readings
// follow: the one table of the rule's cases.
TEST_F(MotionChart, FollowsTheSeriesRule) {
  for (const SeriesCase& c : series_cases()) {
    SCOPED_TRACE(c.report);
    start_test();
    report(c.report);
    if (c.values.empty()) {
      page.pump(300ms);
      EXPECT_EQ(chart_state()["rows"].size(), 0u) << "nothing to chart";
      continue;
    }
    ASSERT_TRUE(drawn(1));
    const nlohmann::json state = chart_state();
    ASSERT_EQ(state["labels"].size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(state["labels"][i], c.values[i].first);
      EXPECT_DOUBLE_EQ(state["rows"][0][i + 1].get<double>(), std::stod(c.values[i].second)) << c.values[i].first;
    }
  }
}

}  // namespace
}  // namespace vek::test
