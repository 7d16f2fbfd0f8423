// The VEK's port held open and locked by another process (a terminal program left
// running). Opening it must fail cleanly: at once, with the reason on standard error,
// nothing left open behind, and the port usable as soon as the other program lets go.
#include <gtest/gtest.h>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "device/discovery.hpp"
#include "sim/simulated_vek.hpp"
#include "support/descriptors.hpp"
#include "support/device_stop.hpp"
#include "support/output_capture.hpp"
#include "support/port_alias.hpp"
#include "support/port_holder.hpp"
#include "support/recording_page_link.hpp"
#include "text/sentences.hpp"
#include "commands/page_calls.hpp"
#include "support/pace.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

struct HeldPort {
  HeldPort() : holder(sim.port_path()) {}
  sim::SimulatedVek sim;
  test::PortHolder holder;
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  test::RecordingPageLink window;
};

// "connect:" with an empty slot looks as discovery does: the port is not opened at all.
TEST(PortHeldByAnotherProcess, ConnectFailsAtOnceWithTheHolderOnStandardErrorAndWorksOnceReleased) {
  HeldPort f;
  // A name of this run's own: each port and reason is reported once per process, and the
  // system hands out terminal numbers again.
  test::PortAlias alias(f.sim.port_path(), "held");
  const std::string& port = alias.name();
  test::OutputCapture errors(DiagnosticStream::error);
  test::OutputCapture output(DiagnosticStream::output);
  const std::size_t descriptors = test::open_descriptors().size();

  const auto started = Clock::now();
  handle_command(f.window, f.state, "connect:" + port);
  EXPECT_LT(Clock::now() - started, test::within(1s)) << "a refused open does not wait";
  EXPECT_FALSE(f.state.device);
  EXPECT_EQ(errors.lines(),
            Strings{sentence(Sentence::port_in_use_by, {{"port", port}, {"program", test::PortHolder::kProgram}})});
  EXPECT_TRUE(f.sim.received_frames().empty()) << "nothing reached the device through the other program's hold";
  EXPECT_EQ(output.lines(), (Strings{"Connect to " + port, "Connect..."}));
  // The page is told as for any connect; with no device there is nothing to forward.
  EXPECT_EQ(f.window.scripts, Strings{"vek.connected(\"" + port + "\")"});
  EXPECT_EQ(f.window.page_poster().use_count(), 2) << "no forwarder holds the window";
  EXPECT_EQ(test::open_descriptors().size(), descriptors) << "the refused port left a descriptor open";

  // Asking again says nothing new: the reason was given once for this port.
  handle_command(f.window, f.state, "connect:" + port);
  EXPECT_FALSE(f.state.device);
  EXPECT_EQ(errors.lines().size(), 1u);

  f.holder.release();
  handle_command(f.window, f.state, "connect:" + port);
  ASSERT_TRUE(f.state.device);
  const auto reply = f.state.device->request(Message::request(ID_GET_VERSION), 2s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), "VEK 2.1.0");
}

TEST(PortHeldByAnotherProcess, DiscoveryPassesOverItKeepsSearchingAndTheWindowSaysWhy) {
  HeldPort f;
  test::PortAlias alias(f.sim.port_path(), "held");
  f.state.list_ports = [&] { return std::vector<PortInfo>{{alias.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}}; };
  test::OutputCapture errors(DiagnosticStream::error);
  test::OutputCapture output(DiagnosticStream::output);

  // Seen before any open, it is named with the program that holds it.
  const std::string held =
      sentence(Sentence::port_in_use_by, {{"port", alias.name()}, {"program", test::PortHolder::kProgram}});
  handle_command(f.window, f.state, "discover");
  EXPECT_FALSE(f.state.device);
  EXPECT_EQ(f.window.scripts,
            (Strings{R"(vek.discovered("-"))", "vek.enable_gun_motion_test(false)", page::port_problem(held)}));
  EXPECT_EQ(errors.lines(), Strings{held});
  EXPECT_EQ(output.count("port=-"), 1u);
  EXPECT_TRUE(f.sim.received_frames().empty()) << "nothing reached the device through the other program's hold";

  // Asked again, the page already shows the sentence: it is not sent again.
  f.window.scripts.clear();
  handle_command(f.window, f.state, "discover");
  EXPECT_EQ(f.window.scripts, (Strings{R"(vek.discovered("-"))", "vek.enable_gun_motion_test(false)"}));

  // Once the other program lets go, the port opens and the sentence goes.
  f.holder.release();
  f.window.scripts.clear();
  handle_command(f.window, f.state, "discover");
  ASSERT_TRUE(f.state.device);
  EXPECT_EQ(f.window.scripts, (Strings{"vek.discovered(\"" + alias.name() + "\")", "vek.enable_gun_motion_test(false)",
                                       R"(vek.port_problem(""))"}));
}

}  // namespace
}  // namespace vek
