#include "real_page.hpp"

#include "support/settings_json.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vek::bench {

namespace {

// performance.timeOrigin + performance.now() is the system clock with sub-millisecond
// steps, the clock the simulated device stamps its reports with. The settings pane shows
// and the chart runs as in an accelerometer test, so that every report is drawn too.
constexpr std::string_view kRecorder = R"((function () {
  chart.start();
  window.benchShown = [];
  const show = vek.gun_motion;
  vek.gun_motion = function (text) {
    const now = performance.timeOrigin + performance.now();
    const stamp = /^t=(\d+) n=(\d+)$/.exec(text);
    if (stamp) benchShown.push(Number(stamp[2]), Number(stamp[1]) / 1000, now - Number(stamp[1]) / 1000);
    return show.call(vek, text);
  };
  return 'recording';
})())";

}  // namespace

RealPage::RealPage(test::PageHarness::CommandHandler on_command) : harness_(std::move(on_command)) {
  harness_.show_settings(test::settings_json(), "/dev/ttyUSB-bench");
  if (harness_.eval(kRecorder) != "recording") throw std::runtime_error("the page's vek.gun_motion cannot be wrapped");
}

std::vector<ShownReport> RealPage::take_shown() {
  // Each batch of reports is a test of its own, as the user would start it again.
  const std::string taken = harness_.eval(
      "(function () { const t = JSON.stringify(benchShown); benchShown = []; chart.start(); return t; })()");
  const auto triples = nlohmann::json::parse(taken, nullptr, false);
  std::vector<ShownReport> shown;
  if (!triples.is_array()) return shown;
  for (std::size_t i = 0; i + 2 < triples.size(); i += 3) {
    shown.push_back({triples[i].get<std::uint64_t>(), triples[i + 1].get<double>(), triples[i + 2].get<double>()});
  }
  return shown;
}

}  // namespace vek::bench
