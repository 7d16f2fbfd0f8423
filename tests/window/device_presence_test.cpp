// The window follows the device: the real page and host, the simulated VEK behind
// pseudo-terminals that the test plugs in and pulls out. Pulled out, the page goes back to
// searching at once and says so; plugged back in under another name, it connects, reads
// and shows the settings again by itself; a VEK that is there but cannot be reached is
// named in the connecting pane with the fix.
#include <gtest/gtest.h>

#include <memory>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "device/discovery.hpp"
#include "page_fixture.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "support/output_capture.hpp"
#include "support/port_alias.hpp"
#include "support/port_holder.hpp"
#include "text/sentences.hpp"
#include "support/window_thread_link.hpp"

namespace vek::test {
namespace {

// A VEK that can be plugged in: the simulated device under a name discovery accepts.
struct PluggableVek {
  PluggableVek(const std::string& tag, const std::string& version)
      : sim(sim::SimConfig{.version = version, .settings = {0, 0, 1, 0}}), alias(sim.port_path(), tag) {}
  sim::SimulatedVek sim;
  PortAlias alias;
};

// What the host works on; a base of the fixture so that it is there before the page sends
// its first commands and still there until the page has gone.
struct PresenceHost {
  std::vector<PortInfo> listed;
  bool vek_on_usb = false;
  AppState state = [this] {
    AppState initial;
    initial.motion_test = true;
    initial.list_ports = [this] { return listed; };
    initial.vek_on_usb = [this] { return vek_on_usb; };
    return initial;
  }();
};

class DevicePresence : protected PresenceHost, public PageTest {
 protected:
  DevicePresence()
      : PageTest([this](Window& window, std::string_view command) { test::run_on_window_thread(window, state, command); }) {}
  ~DevicePresence() override {
    if (state.device) stop_device_worker(*state.device);
  }

  void plug_in(const PluggableVek& vek) { listed = {PortInfo{vek.alias.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}}; }
  void pull_out(PluggableVek& vek) {
    listed.clear();
    vek.sim.unplug();
  }
  bool settings_show(const std::string& version) {
    return wait_until_visible(".settings") && wait_until(text_of(".version"), version, 10s);
  }
};

TEST_F(DevicePresence, PulledOutThePageSearchesAgainAndFindsItUnderItsNewName) {
  OutputCapture output(DiagnosticStream::output);
  auto first = std::make_unique<PluggableVek>("first", "VEK 2.1.0");
  plug_in(*first);
  ASSERT_TRUE(settings_show("VEK 2.1.0"));
  page.screenshot(std::string(VEK_TEST_ARTIFACTS) + "/device-presence-settings.png");

  pull_out(*first);
  ASSERT_TRUE(wait_until(text_of(".status"), sentence(Sentence::device_disconnected), 5s));
  EXPECT_TRUE(visible(".connecting"));
  EXPECT_FALSE(visible(".settings"));
  EXPECT_FALSE(state.device);
  page.screenshot(std::string(VEK_TEST_ARTIFACTS) + "/device-presence-disconnected.png");
  // It keeps asking, every half second, as at start-up.
  const std::size_t searching = page.commands().size();
  ASSERT_TRUE(page.wait_for_command("discover", 5s, searching));
  ASSERT_TRUE(page.wait_for_command("discover", 5s, page.commands().size()));
  EXPECT_EQ(output.count("Device on " + first->alias.name() + " is gone"), 1u);
  EXPECT_EQ(output.count("Error reading header: Input/output error"), 1u);

  // Back under another name: the usual steps, with no restart and nothing pressed.
  PluggableVek second("second", "VEK 2.2.0");
  const std::size_t before_plug = page.commands().size();
  plug_in(second);
  ASSERT_TRUE(settings_show("VEK 2.2.0"));
  EXPECT_FALSE(visible(".connecting"));
  const auto commands = commands_after(before_plug);
  const auto connect = std::find(commands.begin(), commands.end(), "connect:" + second.alias.name());
  ASSERT_NE(connect, commands.end());
  EXPECT_EQ(std::find(connect, commands.end(), "readsettings") - connect, 1);

  // The new device's reports reach the page: its forwarder runs.
  second.sim.configure([](sim::SimConfig& config) { config.motion_interval = std::chrono::milliseconds(20); });
  page.click("[data-action=test_accel]");
  EXPECT_TRUE(wait_until(text_of(".motion") + ".startsWith('x=')", "true", 5s));
}

TEST_F(DevicePresence, APortThatCannotBeOpenedIsNamedWithTheFixUntilItOpens) {
  PluggableVek vek("held", "VEK 2.1.0");
  auto holder = std::make_unique<PortHolder>(vek.sim.port_path());
  OutputCapture errors(DiagnosticStream::error);
  plug_in(vek);
  const std::string in_use =
      sentence(Sentence::port_in_use_by, {{"port", vek.alias.name()}, {"program", PortHolder::kProgram}});
  ASSERT_TRUE(wait_until(text_of(".problem"), in_use, 10s));
  EXPECT_TRUE(visible(".problem"));
  EXPECT_EQ(text(".status"), sentence(Sentence::searching));
  page.screenshot(std::string(VEK_TEST_ARTIFACTS) + "/device-presence-busy.png");

  holder.reset();  // the other program lets go
  ASSERT_TRUE(settings_show("VEK 2.1.0"));
  EXPECT_FALSE(visible(".problem"));
  EXPECT_EQ(text(".problem"), "");
  // Said once on standard error too, as it always was.
  EXPECT_EQ(errors.lines().size(), 1u);
}

TEST_F(DevicePresence, AVekOnTheBusWithoutASerialPortIsNamedUntilItHasOne) {
  vek_on_usb = true;
  ASSERT_TRUE(wait_until(text_of(".problem"),
                         "A VEK is plugged in, but another driver has taken its serial port (often brltty): remove "
                         "brltty, then plug the VEK in again.",
                         10s));
  EXPECT_TRUE(visible(".problem"));
  vek_on_usb = false;
  ASSERT_TRUE(wait_until(text_of(".problem"), "", 5s));
  EXPECT_FALSE(visible(".problem"));
}

}  // namespace
}  // namespace vek::test
