// Device::connect, send_request and wait_reply against the simulated device.
#include "device/device.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "link/serial_port.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/connected_device.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/output_capture.hpp"
#include "support/port_holder.hpp"
#include "support/pace.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using Clock = std::chrono::steady_clock;
using sim::SimulatedVek;


bool port_can_be_opened(const std::string& path) { return open_serial_port(path).has_value(); }

// Connects with standard output captured; returns what was printed, the worker's lines
// (it starts with the motion-test stop at once) left out.
std::string connect_capturing(DeviceSlot& slot, std::string_view port) {
  test::OutputCapture output(DiagnosticStream::output);
  [[maybe_unused]] auto connected = Device::connect(slot, port);
  std::string printed;
  for (const std::string& line : output.lines(LineSource::host)) printed += line + "\n";
  return printed;
}

class DeviceTest : public testing::Test {
 protected:
  void TearDown() override {
    if (slot) {
      EXPECT_TRUE(test::stop_device_worker(*slot));
    }
  }
  DeviceSlot slot;
};

TEST_F(DeviceTest, ConnectOpensThePortStartsTheWorkerAndFillsTheSlot) {
  sim::SimulatedVek device;
  EXPECT_EQ(connect_capturing(slot, device.port_path()), "Connect...\n");
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->port_name(), device.port_path());
  EXPECT_FALSE(slot->version);
  EXPECT_TRUE(slot->take_motion_receiver());
  EXPECT_FALSE(port_can_be_opened(device.port_path())) << "the worker holds the port";

  slot->send_request(Message::request(ID_GET_VERSION));
  auto reply = slot->wait_reply(kReplyTimeout);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->id, ID_GET_VERSION);
  EXPECT_EQ(reply->payload, test::bytes_of("VEK 2.1.0"));
  EXPECT_EQ(reply->length, 12u);
}

TEST_F(DeviceTest, FilledSlotPrintsNothingOpensNothingAndKeepsItsDevice) {
  sim::SimulatedVek first;
  sim::SimulatedVek other;
  connect_capturing(slot, first.port_path());
  ASSERT_TRUE(slot);
  for (const std::string& port : {other.port_path(), first.port_path(), std::string()}) {
    EXPECT_EQ(connect_capturing(slot, port), "") << port;
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->port_name(), first.port_path());
  }
  EXPECT_TRUE(port_can_be_opened(other.port_path())) << "the other port was not opened";
}

TEST_F(DeviceTest, FailedOpenLeavesTheSlotEmptyAndSaysWhy) {
  sim::SimulatedVek held;
  test::PortHolder holder(held.port_path());  // another program has it, and its lock
  const struct {
    std::string port;
    std::errc reason;
  } cases[] = {
      {"/dev/vek-no-such-port", std::errc::no_such_file_or_directory},
      {"", std::errc::no_such_file_or_directory},
      {held.port_path(), std::errc::device_or_resource_busy},
  };
  for (const auto& c : cases) {
    test::OutputCapture output(DiagnosticStream::output);
    test::DiscardedOutput quiet(DiagnosticStream::error);  // the refusal's hint
    const auto connected = Device::connect(slot, c.port);
    EXPECT_EQ(output.text(), "Connect...\n") << c.port;
    EXPECT_FALSE(slot) << c.port;
    ASSERT_FALSE(connected) << c.port;
    EXPECT_EQ(connected.error(), c.reason) << c.port;
  }
}

TEST_F(DeviceTest, WaitReplyTakesWhateverIsOldestEvenALateReplyToAnEarlierRequest) {
  sim::SimulatedVek device({.reply_delay = 200ms});
  ASSERT_TRUE(Device::connect(slot, device.port_path()));
  ASSERT_TRUE(slot);

  slot->send_request(Message::request(ID_GET_VERSION));
  EXPECT_FALSE(slot->wait_reply(20ms)) << "the reply is not due yet";
  std::this_thread::sleep_for(600ms);  // the late version reply is queued by now

  slot->send_request(Message::request(ID_GET_SETTINGS));
  auto queued = slot->wait_reply(0ms);  // no waiting at all: it is already there
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->id, ID_GET_VERSION);
  auto settings = slot->wait_reply(kReplyTimeout);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->id, ID_GET_SETTINGS);
  EXPECT_EQ(settings->payload, (Bytes{0, 0, 1, 0}));
}

TEST_F(DeviceTest, AfterTheWorkerEndedRequestsVanishAndWaitsEndAtOnce) {
  sim::SimulatedVek device;
  ASSERT_TRUE(Device::connect(slot, device.port_path()));
  ASSERT_TRUE(slot);
  ASSERT_TRUE(test::stop_device_worker(*slot));
  EXPECT_TRUE(port_can_be_opened(device.port_path())) << "the worker closed the port";

  slot->send_request(Message::request(ID_GET_VERSION));
  const auto start = Clock::now();
  EXPECT_FALSE(slot->wait_reply(kFirmwareReplyTimeout));
  EXPECT_LT(Clock::now() - start, 5s);
  std::this_thread::sleep_for(200ms);
  // Nothing went out: the connection itself sends nothing, and the request came after the stop.
  EXPECT_EQ(device.received_frames(), std::vector<Bytes>{});
  slot.reset();
}

TEST_F(DeviceTest, AnUnpluggedDeviceClosesItsLinkAndItsRequestsFailAtOnce) {
  sim::SimulatedVek device;
  ASSERT_TRUE(Device::connect(slot, device.port_path()));
  ASSERT_TRUE(slot);
  test::DiscardedOutput quiet(DiagnosticStream::output);
  device.unplug();
  EXPECT_TRUE(test::eventually([&] { return slot->link_closed(); }, 5s)) << "the worker is still there";
  const auto started = Clock::now();
  const auto reply = slot->request(Message::request(ID_GET_VERSION), kFirmwareReplyTimeout);
  EXPECT_LT(Clock::now() - started, test::within(1s));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), LinkError::link_closed);
}

TEST_F(DeviceTest, AReleasedDeviceEndsItsWorkerAndItsPortOpensAgainAtOnce) {
  sim::SimulatedVek device({.motion_interval = 5ms});
  ASSERT_TRUE(Device::connect(slot, device.port_path()));
  ASSERT_TRUE(slot);
  test::OutputCapture errors(DiagnosticStream::error);
  test::DiscardedOutput quiet(DiagnosticStream::output);
  slot->set_motion_test(true);  // the worker is busy reading
  ASSERT_TRUE(test::eventually([&] { return device.motion_reports_sent() >= 5; }));
  slot.reset();  // no stop request
  EXPECT_TRUE(test::eventually([&] { return port_can_be_opened(device.port_path()); }, 1s));
  // The worker ends on its own thread, so the first tries here may still find the port
  // busy; they say so themselves. A report the worker was handing over when the Device went
  // finds its receiver gone, which ends the worker too, with its own line. Nothing else may
  // be reported.
  std::vector<std::string> worker_errors;
  for (const std::string& line : errors.lines()) {
    if (line.starts_with("Cannot open " + device.port_path() + ": Device or resource busy.")) continue;
    if (line == "Failed to send DPS message: its receiver is gone, the device worker stops") continue;
    worker_errors.push_back(line);
  }
  EXPECT_EQ(worker_errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace vek
