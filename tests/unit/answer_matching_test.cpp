// A VEK may answer the requests that nobody waits for: the motion test's start and stop,
// and the stop that follows the identification of every connection. Such an answer arrives while the next request
// waits, and must never be taken for that request's answer.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "device/discovery.hpp"
#include "device/identification.hpp"
#include "sim/simulated_vek.hpp"
#include "support/connected_device.hpp"
#include "support/device_stop.hpp"
#include "support/kinds_of_vek.hpp"
#include "support/output_capture.hpp"
#include "support/port_alias.hpp"
#include "support/recording_page_link.hpp"
#include "support/pace.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;

std::string identified(Device& device) {
  auto version = device.identify();
  return version ? *version : "(" + version.error().message() + ")";
}
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kAcknowledgement = test::kAcknowledgementId;

TEST(AnswerMatching, AVekThatAcknowledgesTheConnectionsStopIsFoundByTheFirstSearch) {
  sim::SimulatedVek vek({.version = "VEK 2.1.0", .motion_acknowledgement = kAcknowledgement});
  const test::PortAlias alias(vek.port_path(), "acknowledging");
  AppState state;
  const test::StopWorkerAtEnd stop{state.device};
  state.list_ports = [&] { return std::vector<PortInfo>{{alias.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}}; };
  test::RecordingPageLink window;
  test::OutputCapture output(DiagnosticStream::output);

  const auto started = Clock::now();
  handle_command(window, state, "discover");
  const auto took = Clock::now() - started;
  EXPECT_EQ(window.scripts.front(), "vek.discovered(\"" + alias.name() + "\")");
  // The pause before the opening and the exchange, but no identification wait ran out (the
  // bound leaves room for valgrind's pace).
  EXPECT_LT(took, test::within(kPauseBeforeOpen + kIdentificationTimeout));
  ASSERT_TRUE(state.device);
  EXPECT_EQ(state.device->read_settings().has_value(), true);
  EXPECT_EQ(state.device->version, "VEK 2.1.0");
  // The stop went out once the VEK had identified itself, and its acknowledgement, read by
  // now, was taken for no answer.
  EXPECT_EQ(output.count("message=06 payload=[00]"), 1u) << output.text();
}

// Every awaited request of the protocol, sent the moment the motion test was started or
// stopped (Save at once after the test, a firmware update just after it).
TEST(AnswerMatching, NoRequestRightAfterAMotionRequestTakesItsAcknowledgement) {
  test::ConnectedDevice f({.version = "VEK 2.1.0", .settings = {0, 0, 1, 2}, .motion_acknowledgement = kAcknowledgement});
  ASSERT_TRUE(f.state.device);
  Device& device = f.device();
  const struct {
    const char* what;
    std::function<void()> ask;
  } requests[] = {
      {"identification", [&] { EXPECT_EQ(identified(device), "VEK 2.1.0"); }},
      {"settings read",
       [&] {
         const auto settings = device.read_settings();
         ASSERT_TRUE(settings);
         EXPECT_EQ(settings->firing_mode, 1);
         EXPECT_EQ(settings->wifi_mode, 2);
       }},
      {"settings write",
       [&] {
         const auto reply = device.request(Message::request(ID_SET_SETTINGS, {1, 0, 1, 2}), kReplyTimeout);
         ASSERT_TRUE(reply);
         EXPECT_EQ(reply->id, ID_SET_SETTINGS);
       }},
      {"firmware begin",
       [&] {
         const auto reply =
             device.request(Message::request(ID_FIRMWARE_BEGIN, {0, 0, 0, 0}), kFirmwareReplyTimeout);
         ASSERT_TRUE(reply);
         EXPECT_EQ(reply->id, ID_FIRMWARE_BEGIN);
       }},
  };
  for (const bool start : {true, false}) {
    for (const auto& request : requests) {
      SCOPED_TRACE(std::string(request.what) + (start ? " after the start" : " after the stop"));
      device.set_motion_test(start);
      request.ask();
      // And the acknowledgement is not left behind for the request after it either.
      EXPECT_EQ(identified(device), "VEK 2.1.0");
    }
  }
  device.set_motion_test(false);
}

// A request whose answer could look like an acknowledgement waits for the acknowledgement
// only while one can still come; later, it goes at once.
TEST(AnswerMatching, TheWaitForAnAcknowledgementEndsWithItsWindow) {
  test::ConnectedDevice f({.motion_acknowledgement = kAcknowledgement});
  ASSERT_TRUE(f.state.device);
  Device& device = f.device();
  std::this_thread::sleep_for(kUnawaitedAnswerWindow);
  const auto started = Clock::now();
  ASSERT_TRUE(device.write_settings({0, 0, ""}));
  // Waiting out a whole window again would take at least the window.
  EXPECT_LT(Clock::now() - started, test::within(kUnawaitedAnswerWindow)) << "long after the last motion request";
}

// An acknowledgement that comes later than any window would allow (behind a burst of
// reports, a slow line) is still not taken for the next answer: once the device has shown
// at its identification that it acknowledges, the acknowledgements owed are counted.
TEST(AnswerMatching, ALateAcknowledgementOfTheStopIsNeverTakenForASavesAnswer) {
  for (const bool answers_writes : {false, true}) {
    SCOPED_TRACE(answers_writes ? "a VEK that answers the write" : "a VEK that never answers the write");
    test::ConnectedDevice f({.version = "VEK 2.1.0",
                             .acknowledge = answers_writes,
                             .motion_acknowledgement = kAcknowledgement,
                             .motion_stop_acknowledgement_delay = 400ms});
    ASSERT_TRUE(f.state.device);
    Device& device = f.device();
    // The connection's stop is acknowledged 400 ms late, before the version text.
    EXPECT_EQ(identified(device), "VEK 2.1.0");
    device.set_motion_test(true);
    std::this_thread::sleep_for(300ms);
    device.set_motion_test(false);
    // Past any window counted from the request, short of the acknowledgement.
    std::this_thread::sleep_for(250ms);
    const auto written = device.write_settings({1, 0, ""});
    EXPECT_EQ(written.has_value(), answers_writes);
    // And nothing is left over for the request after it.
    EXPECT_EQ(identified(device), "VEK 2.1.0");
  }
}

// The VEKs the protocol allows, each after a motion test: the saves and the firmware
// messages end as the device acted, whatever it sent unasked or lost on the cable.
void run_motion_test(Device& device) {
  device.set_motion_test(true);
  std::this_thread::sleep_for(300ms);
  device.set_motion_test(false);
}

TEST(AnswerMatching, SavesAfterATestEndAsTheDeviceActed) {
  for (const test::KindOfVek& kind : test::kinds_of_vek()) {
    SCOPED_TRACE(kind.name);
    test::ConnectedDevice f(kind.config);
    ASSERT_TRUE(f.state.device);
    Device& device = f.device();
    // As discovery does: the identification follows the connection's stop.
    EXPECT_EQ(identified(device), "VEK 2.1.0");
    for (int test = 0; test < 2; ++test) {
      run_motion_test(device);
      // Saved at once after the test, then again.
      EXPECT_EQ(device.write_settings({1, 0, ""}).has_value(), kind.answers) << "test " << test;
      EXPECT_EQ(device.write_settings({0, 0, ""}).has_value(), kind.answers) << "test " << test;
    }
    // Nothing is left over for the request after them.
    EXPECT_EQ(identified(device), "VEK 2.1.0");
  }
}

// A firmware message whose answer is passed over waits out its 10 s: none may, when the
// device answered it.
TEST(AnswerMatching, NoFirmwareMessageAfterATestWaitsWhenTheDeviceAnswered) {
  for (const test::KindOfVek& kind : test::kinds_of_vek()) {
    if (!kind.answers) continue;
    SCOPED_TRACE(kind.name);
    test::ConnectedDevice f(kind.config);
    ASSERT_TRUE(f.state.device);
    Device& device = f.device();
    EXPECT_EQ(identified(device), "VEK 2.1.0");
    run_motion_test(device);
    const std::vector<std::uint8_t> image(2500, 0x5A);
    const auto started = Clock::now();
    device.firmware_begin(static_cast<std::uint32_t>(image.size()));
    for (std::size_t at = 0; at < image.size(); at += 1024) {
      device.firmware_write(std::span(image).subspan(at, std::min<std::size_t>(1024, image.size() - at)));
    }
    device.firmware_end();
    EXPECT_LT(Clock::now() - started, kFirmwareReplyTimeout) << "a firmware message waited out its time";
    EXPECT_TRUE(f.sim.firmware().digest_matches);
  }
}

// A device that has shown that it does not acknowledge is not waited for at all.
TEST(AnswerMatching, AVekThatDoesNotAcknowledgeIsAskedAtOnceAfterAMotionRequest) {
  test::ConnectedDevice f({.version = "VEK 2.1.0"});
  ASSERT_TRUE(f.state.device);
  Device& device = f.device();
  EXPECT_EQ(identified(device), "VEK 2.1.0");
  device.set_motion_test(false);
  const auto started = Clock::now();
  ASSERT_TRUE(device.write_settings({0, 0, ""}));
  EXPECT_LT(Clock::now() - started, test::within(kUnawaitedAnswerWindow)) << "no window waited out";
}

}  // namespace
}  // namespace vek
