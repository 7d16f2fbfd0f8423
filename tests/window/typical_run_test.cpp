// The typical run in the real window: the page searches until the simulated VEK is
// plugged in, then moves by itself to the settings pane, and Save writes the device.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/script_syntax.hpp"
#include "device/discovery.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/device_stop.hpp"
#include "support/output_capture.hpp"
#include "support/page_harness.hpp"
#include "support/port_alias.hpp"
#include "support/settings_json.hpp"
#include "text/sentences.hpp"
#include "support/window_thread_link.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class TypicalRun : public testing::Test {
 protected:
  TypicalRun() {
    state.list_ports = [this] {
      std::vector<PortInfo> ports{PortInfo{"/dev/ttyS0", false, 0, 0}};
      if (plugged_in) ports.push_back(PortInfo{alias.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID});
      return ports;
    };
  }
  ~TypicalRun() override {
    if (state.device) stop_device_worker(*state.device);
  }

  std::string text(std::string_view selector) {
    return page.eval("document.querySelector(" + script_string_literal(selector) + ").textContent");
  }
  bool visible(std::string_view selector) {
    return page.eval("document.querySelector(" + script_string_literal(selector) +
                     ").getClientRects().length > 0") == "true";
  }
  // Lets the page run until the condition holds; false on time-out.
  template <typename Condition>
  bool wait_until(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      page.pump(50ms);
    }
    return true;
  }
  void choose_firing_option(int index) {
    page.eval("var f = document.querySelector('.firing'); f.selectedIndex = " + std::to_string(index) +
              "; f.dispatchEvent(new Event('change'))");
  }
  static std::string artifact(std::string_view name) { return std::string(VEK_TEST_ARTIFACTS) + "/" + std::string(name); }

  // Declared before the page: the page's commands reach them while it loads.
  sim::SimulatedVek sim{{.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}}};
  PortAlias alias{sim.port_path(), "vek"};
  bool plugged_in = false;
  AppState state;
  PageHarness page{[this](Window& window, std::string_view command) { test::run_on_window_thread(window, state, command); }};
};

TEST_F(TypicalRun, SearchesUntilPluggedInThenShowsTheSettingsAndSaves) {
  OutputCapture output(DiagnosticStream::output);

  // Nothing attached: the page keeps asking and keeps showing that it searches.
  ASSERT_TRUE(page.wait_for_command("discover", 10s));
  ASSERT_TRUE(page.wait_for_command("discover", 5s, page.commands().size()));
  EXPECT_EQ(text(".status"), sentence(Sentence::searching));
  EXPECT_TRUE(visible(".connecting"));
  EXPECT_FALSE(visible(".settings"));

  // Plugged in: discovery finds it, and the page connects and reads by itself. Commands
  // run on this thread, so the next search is the first to see the device.
  const std::size_t before_plug = page.commands().size();
  plugged_in = true;
  ASSERT_TRUE(page.wait_for_command("readsettings", 10s, before_plug));
  ASSERT_TRUE(wait_until([&] { return visible(".settings"); }, 5s));
  Lines commands = page.commands();
  commands.erase(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(before_plug));
  EXPECT_EQ(commands, (Lines{"discover", "connect:" + alias.name(), "readsettings"}));
  EXPECT_FALSE(visible(".connecting"));
  EXPECT_EQ(text(".version"), "VEK 2.1.0");
  EXPECT_EQ(page.eval("document.querySelector('.firing').selectedIndex"), "1");
  EXPECT_EQ(page.eval("document.querySelector('.firing').selectedOptions[0].textContent"),
            sentence(Sentence::fire_on_release));
  EXPECT_TRUE(visible("[data-action=write_settings]"));
  EXPECT_FALSE(visible("[data-action=test_accel]"));  // started without the motion switch
  page.screenshot(artifact("typical-run-settings.png"));

  // Save with firing on press: the block goes on the wire and the device answers.
  choose_firing_option(0);
  std::size_t frames = sim.received_frames().size();
  page.click("[data-action=write_settings]");
  ASSERT_TRUE(page.wait_for_command(writesettings_command(0, 0), 5s));
  ASSERT_TRUE(wait_until([&] { return visible(".saved"); }, 5s));
  EXPECT_EQ(text(".saved"), sentence(Sentence::saved));
  ASSERT_TRUE(sim.wait_for_frames(frames + 1, 1s));
  EXPECT_EQ(sim.received_frames().back(), (Bytes{0x07, 0x00, 0x49, 0x01, 0x00, 0x00, 0x00}));
  page.screenshot(artifact("typical-run-saved.png"));

  // The device stops acknowledging: the next save is reported as failed.
  sim.configure([](sim::SimConfig& config) { config.acknowledge = false; });
  ASSERT_TRUE(wait_until([&] { return visible("[data-action=write_settings]"); }, 5s));
  choose_firing_option(1);
  frames = sim.received_frames().size();
  page.click("[data-action=write_settings]");
  ASSERT_TRUE(wait_until([&] { return visible(".saved"); }, 5s));
  EXPECT_EQ(text(".saved"), sentence(Sentence::not_saved));
  ASSERT_TRUE(sim.wait_for_frames(frames + 1, 1s));
  EXPECT_EQ(sim.received_frames().back(), (Bytes{0x07, 0x00, 0x49, 0x01, 0x00, 0x01, 0x00}));
  page.screenshot(artifact("typical-run-not-saved.png"));

  // What the host wrote once the device was listed, without the worker's frame lines.
  Lines lines = output.lines(LineSource::host);
  const auto found = std::find(lines.begin(), lines.end(), "USB serial device on " + alias.name());
  ASSERT_NE(found, lines.end());
  EXPECT_TRUE(std::all_of(lines.begin(), found, [](const std::string& line) { return line == "port=-"; }));
  EXPECT_EQ(Lines(found, lines.end()), (Lines{
                                           "USB serial device on " + alias.name(),
                                           "Connect...",
                                           "port=" + alias.name(),
                                           "Connect to " + alias.name(),
                                           "settings=" + VekSettings{1, 0, ""}.to_string(),
                                       }));
}

}  // namespace
}  // namespace vek::test
