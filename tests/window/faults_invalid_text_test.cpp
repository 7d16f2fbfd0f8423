// A device whose texts are not valid UTF-8: its version text and some of its gun-motion
// reports. In the real page: the settings still show and the version line stays empty;
// the broken reports are announced and dropped while every good one around them shows,
// in order, exactly as sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/script_syntax.hpp"
#include "sim/simulated_vek.hpp"
#include "support/connected_page.hpp"
#include "support/eventually.hpp"
#include "support/output_capture.hpp"
#include "support/page_harness.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

// Ill-formed in the ways a garbled line produces: a stray continuation byte, a cut
// sequence, an overlong form, a surrogate, a byte that never occurs in UTF-8.
const std::string kIllFormed[] = {
    "x=1 \x80 y=2", "cut \xe2\x82", "overlong \xc0\xaf", "surrogate \xed\xa0\x80", "never \xff",
};

using Connected = ConnectedPage;

TEST(InvalidText, AVersionThatIsNotTextLeavesTheVersionLineEmptyAndTheSettingsShow) {
  Connected c({.version = "VEK 2.1\xff", .settings = {0, 0, 1, 0}});
  ASSERT_TRUE(c.page.wait_for_command("readsettings", 10s));
  ASSERT_TRUE(eventually([&] {
    c.page.pump(50ms);
    return c.page.eval("document.querySelector('.settings').classList.contains('hidden')") == "false";
  }));
  EXPECT_EQ(c.page.eval("document.querySelector('.firing').selectedIndex"), "1");
  EXPECT_EQ(c.page.eval("document.querySelector('.version').textContent"), "");
  EXPECT_FALSE(c.state.device->version);
}

TEST(InvalidText, ReportsThatAreNotTextAreDroppedAndTheOthersShowInOrder) {
  Connected c({.silent = true});
  ASSERT_TRUE(c.state.device);
  c.page.eval(R"(window.shown = [];
    (() => {
      const show = vek.gun_motion;
      vek.gun_motion = (motion) => { show(motion); shown.push(document.querySelector('.motion').textContent); };
    })(); 'recording')");
  OutputCapture output(DiagnosticStream::output);

  std::vector<std::string> good;
  std::size_t sent = 0;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& bad : kIllFormed) {
      const std::string text = "x=" + std::to_string(sent) + " caf\xc3\xa9";
      good.push_back(text);
      for (const std::string* report : {&text, &bad}) {
        c.sim.send_frame(ID_GUN_MOTION, {reinterpret_cast<const std::uint8_t*>(report->data()), report->size()});
        ++sent;
      }
    }
  }
  ASSERT_TRUE(output.wait_for_count("Received gun motion message...", sent, 10s));
  ASSERT_TRUE(eventually([&] {
    c.page.pump(50ms);
    return c.page.eval("shown.length") == std::to_string(good.size());
  }));
  c.page.pump(200ms);  // nothing more comes
  EXPECT_EQ(nlohmann::json::parse(c.page.eval("JSON.stringify(shown)")).get<std::vector<std::string>>(), good);
}

}  // namespace
}  // namespace vek::test
