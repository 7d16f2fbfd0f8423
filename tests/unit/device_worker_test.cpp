// The device worker on a real pseudo-terminal with the simulated device on the other side.
#include "link/device_worker.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <thread>

#include "base/hex_format.hpp"
#include "link/read_failure.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/counting_port.hpp"
#include "support/output_capture.hpp"
#include "support/pace.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using Clock = std::chrono::steady_clock;
using sim::SimulatedVek;

// A worker on its own thread, as Device::connect starts it, but with the channel ends in
// the test's hands and the thread joined at the end.
class WorkerRun {
 public:
  // The channels are made before the port is opened, so when the open fails the three test ends
  // are still filled and can be dereferenced. No thread is started then, and stop() returns at
  // once.
  explicit WorkerRun(const std::string& path, WorkerOptions options = {})
      : counters(std::make_shared<test::CountingPort::Counters>()) {
    auto [request_sender, request_receiver] = *make_waitable_channel<Message>();
    auto [reply_sender, reply_receiver] = make_channel<Message>();
    auto [motion_sender, motion_receiver] = make_channel<Message>();
    requests.emplace(std::move(request_sender));
    replies.emplace(std::move(reply_receiver));
    motion.emplace(std::move(motion_receiver));
    auto opened = open_serial_port(path);
    if (!opened) {
      ADD_FAILURE() << "cannot open " << path << ": " << opened.error().message();
      return;
    }
    // The counters are shared with the wrapper, so the test can still read them and inject
    // failures after the port itself has moved into the worker's thread.
    auto port = std::make_unique<test::CountingPort>(std::move(*opened), counters);
    DeviceWorker worker(std::move(motion_sender), std::move(reply_sender), std::move(request_receiver),
                        std::move(port), options);
    // The closure owns the worker, and with it the port and the worker's channel ends, so they
    // live on after this constructor returns. The thread goes last because everything it uses has
    // to be moved in by then.
    thread = std::thread([worker = std::move(worker)]() mutable { worker.run(); });
  }
  // A test can return early from a failed ASSERT with the worker still running, and destroying a
  // joinable std::thread would terminate the program.
  ~WorkerRun() { stop(); }

  // Returns at once if the thread was never started or the test has already joined it, so calling
  // it twice does no harm. Otherwise it blocks until the worker ends; tests that compare printed
  // text call it inside the capture, so that all lines are written by then.
  void stop() {
    if (!thread.joinable()) return;
    requests->send(Message::request(ID_STOP_WORKER));
    thread.join();
  }

  // Held by shared_ptr so that a test can keep a copy and read the counts after this object is
  // gone.
  std::shared_ptr<test::CountingPort::Counters> counters;
  // The channel ends are optional because they are filled in the constructor's body and because a
  // test can release a receiver with reset() while the worker runs.
  std::optional<Sender<Message>> requests;
  std::optional<Receiver<Message>> replies;
  std::optional<Receiver<Message>> motion;
  std::thread thread;
};

// A time-out and a closed channel both give nullopt; use disconnected() to tell them apart. With
// 0ms it only takes what is already queued.
std::optional<Message> next(Receiver<Message>& receiver, std::chrono::milliseconds within = 3s) {
  auto result = receiver.recv_until(Clock::now() + within);
  if (auto* message = std::get_if<Message>(&result)) return std::move(*message);
  return std::nullopt;
}

// True only when the worker's sending end has gone. A time-out gives false, and so does a message
// still in the channel, which is taken out and lost by the call.
bool disconnected(Receiver<Message>& receiver, std::chrono::milliseconds within = 5s) {
  auto result = receiver.recv_until(Clock::now() + within);
  return std::holds_alternative<RecvError>(result) && std::get<RecvError>(result) == RecvError::disconnected;
}

// The condition is tested before the clock, so it runs at least once even with a zero limit.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 5s) {
  const auto deadline = Clock::now() + within;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The opened port is a temporary that is gone before the return, so a successful probe does not
// keep the port from the next one.
bool port_can_be_opened(const std::string& path) { return open_serial_port(path).has_value(); }

// The first two bytes are the length, low byte first, and it counts itself: 5 leaves a body of
// three bytes, the identifier 41 and the payload 6f 6b, which is "ok".
TEST(DeviceWorker, GunMotionReportThenSettingsRequestPrintsTheFiveLines) {
  sim::SimulatedVek device({.silent = true});
  std::optional<Message> report;
  const std::string printed = test::output_of([&] {
    WorkerRun worker(device.port_path());
    device.send_raw(Bytes{0x05, 0x00, 0x41, 0x6F, 0x6B});
    // Taking the report before queuing the request fixes the order of the printed lines: the
    // request can only be written after the report was handed on.
    report = next(*worker.motion);
    worker.requests->send(Message::request(ID_GET_SETTINGS));
    EXPECT_TRUE(device.wait_for_frames(1, 3s));
    worker.stop();
  });
  EXPECT_EQ(printed,
            "length=05\n"
            "data=[41, 6f, 6b]\n"
            "message=41 payload=[6f, 6b]\n"
            "Send gun motion message 2 bytes\n"
            "Write DPS command 48\n");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->payload, (Bytes{'o', 'k'}));
  EXPECT_EQ(device.received_frames(), (std::vector<Bytes>{{0x03, 0x00, 0x48}}));
}

TEST(DeviceWorker, SilentDevicePrintsAndWritesNothingAtOnePassPerReadTimeOut) {
  for (bool early_wake : {true, false}) {
    sim::SimulatedVek device({.silent = true});
    // Declared outside the capture because the WorkerRun ends with the lambda and the counts are
    // read afterwards.
    std::shared_ptr<test::CountingPort::Counters> counters;
    const std::string printed = test::output_of([&] {
      WorkerRun worker(device.port_path(), {.early_wake = early_wake});
      counters = worker.counters;
      std::this_thread::sleep_for(1s);
      worker.stop();
    });
    EXPECT_EQ(printed, "") << early_wake;
    EXPECT_TRUE(device.received_frames().empty()) << early_wake;
    // Each idle pass either waits or reads once; ten a second at the 100 ms time-out.
    const int passes = early_wake ? counters->waits.load() : counters->reads.load();
    // One second at 100 ms a pass makes about 10 passes. The lower bound catches a worker that
    // stalls, the upper one a loop that spins without waiting.
    EXPECT_GE(passes, 5) << early_wake;
    EXPECT_LE(passes, 15) << early_wake;
  }
}

TEST(DeviceWorker, QueuedRequestsGoOutOnePerPassInOrder) {
  sim::SimulatedVek device({.silent = true});
  const std::string printed = test::output_of([&] {
    WorkerRun worker(device.port_path());
    worker.requests->send(Message::request(ID_GET_VERSION));
    worker.requests->send(Message::request(ID_GET_SETTINGS));
    // Both frames must reach the device before the stop, since received_frames() is compared right
    // after the capture.
    EXPECT_TRUE(device.wait_for_frames(2, 3s));
    worker.stop();
  });
  EXPECT_EQ(printed, "Write DPS command 01\nWrite DPS command 48\n");
  EXPECT_EQ(device.received_frames(), (std::vector<Bytes>{{0x03, 0x00, 0x01}, {0x03, 0x00, 0x48}}));
}

// The cases put low bytes 90 and C0 in the V4 form and 7F in the DPS form. 0x1C0 shows that only
// the low byte decides and is sent, while the printed line keeps the whole identifier. A V4 frame
// has a one-byte length that counts itself, so 90 with one payload byte gives 03 90 AA; a DPS
// frame has two length bytes, so 7F alone gives 03 00 7F.
TEST(DeviceWorker, RequestsTakeTheDpsOrV4FormByTheLowIdentifierByte) {
  struct Case {
    Message request;
    std::string line;
    Bytes frame;
  };
  Message v4 = Message::request(0x90, {0xAA});
  const Case cases[] = {
      {v4, "Write V4 command 90\n", {0x03, 0x90, 0xAA}},
      {Message::request(0x7F), "Write DPS command 7f\n", {0x03, 0x00, 0x7F}},
      {Message::request(0x1C0), "Write V4 command 1c0\n", {0x02, 0xC0}},
  };
  for (const auto& c : cases) {
    sim::SimulatedVek device({.silent = true});
    const std::string printed = test::output_of([&] {
      WorkerRun worker(device.port_path());
      // The table is const and send() is given an rvalue, so each round sends a copy.
      Message request = c.request;
      worker.requests->send(std::move(request));
      EXPECT_TRUE(device.wait_for_frames(1, 3s));
      worker.stop();
    });
    EXPECT_EQ(printed, c.line);
    EXPECT_EQ(device.received_frames(), std::vector<Bytes>{c.frame}) << c.line;
  }
}

TEST(DeviceWorker, RoutesGunMotionReportsToTheMotionChannelAndAllElseToTheReplyChannel) {
  // The largest frame the device sends.
  Bytes long_payload(252);
  for (std::size_t i = 0; i < long_payload.size(); ++i) long_payload[i] = static_cast<std::uint8_t>(i);
  Bytes long_frame{0xFF, 0x00, 0x42};
  long_frame.insert(long_frame.end(), long_payload.begin(), long_payload.end());
  Bytes long_body{0x42};
  long_body.insert(long_body.end(), long_payload.begin(), long_payload.end());

  struct Case {
    Bytes frame;
    bool motion;
    std::uint32_t id;
    Bytes payload;
    std::string lines;
  };
  const Case cases[] = {
      {{0x04, 0x00, 0x41, 0x41}, true, 0x41, {0x41},
       "length=04\ndata=[41, 41]\nmessage=41 payload=[41]\nSend gun motion message 1 bytes\n"},
      {{0x03, 0x00, 0x41}, true, 0x41, {}, "length=03\ndata=[41]\nmessage=41 payload=[]\nSend gun motion message 0 bytes\n"},
      {{0x03, 0x00, 0x05}, false, 0x05, {}, "length=03\ndata=[05]\nmessage=05 payload=[]\nSend message 3 bytes, 0 data\n"},
      {{0x07, 0x00, 0x48, 0x01, 0x00, 0x05, 0x02}, false, 0x48, {0x01, 0x00, 0x05, 0x02},
       "length=07\ndata=[48, 01, 00, 05, 02]\nmessage=48 payload=[01, 00, 05, 02]\nSend message 7 bytes, 4 data\n"},
      {{0x04, 0x00, 0xC1, 0xFF}, false, 0xC1, {0xFF},
       "length=04\ndata=[c1, ff]\nmessage=c1 payload=[ff]\nSend message 4 bytes, 1 data\n"},
      {long_frame, false, 0x42, long_payload,
       "length=ff\ndata=" + byte_list(long_body) + "\nmessage=42 payload=" + byte_list(long_payload) +
           "\nSend message 255 bytes, 252 data\n"},
  };
  sim::SimulatedVek device({.silent = true});
  WorkerRun worker(device.port_path());
  for (const auto& c : cases) {
    std::optional<Message> handed_on;
    const std::string printed = test::output_of([&] {
      device.send_raw(c.frame);
      handed_on = next(c.motion ? *worker.motion : *worker.replies);
    });
    EXPECT_EQ(printed, c.lines);
    ASSERT_TRUE(handed_on) << c.lines;
    EXPECT_EQ(handed_on->id, c.id);
    EXPECT_EQ(handed_on->payload, c.payload);
    EXPECT_EQ(handed_on->length, c.payload.size() + 3);
    EXPECT_FALSE(next(c.motion ? *worker.replies : *worker.motion, 0ms)) << "went to one channel only";
  }
}

TEST(DeviceWorker, AFrameCutShortIsReportedAndItsBytesAreSearchedAgain) {
  sim::SimulatedVek device({.silent = true});
  WorkerRun worker(device.port_path());
  test::OutputCapture output(DiagnosticStream::output);
  device.send_raw(Bytes{0x06, 0x00, 0x01, 0x02});
  // Once the line has been quiet for the gap, the frame is given up and its bytes after the
  // first searched again; none of them begins a frame.
  ASSERT_TRUE(output.wait_for_count("Dropped 4 bytes to find the start of a frame", 1, 5s)) << output.text();
  device.send_raw(Bytes{0x04, 0x00, 0x01, 0xAA});
  const auto after = next(*worker.replies);
  EXPECT_EQ(output.text(),
            "length=06\n"
            "Error reading payload: Operation timed out, expected 0003 bytes\n"
            "data=[]\n"
            "Dropped 4 bytes to find the start of a frame\n"
            "length=04\n"
            "data=[01, aa]\n"
            "message=01 payload=[aa]\n"
            "Send message 4 bytes, 1 data\n");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->payload, Bytes{0xAA});
  EXPECT_FALSE(next(*worker.motion, 0ms));
}

TEST(DeviceWorker, StopRequestEndsTheLoopWithoutWritingAndFreesThePortFirst) {
  sim::SimulatedVek device({.silent = true});
  WorkerRun worker(device.port_path());
  const std::string printed = test::output_of([&] {
    worker.requests->send(Message::request(ID_STOP_WORKER));
    worker.requests->send(Message::request(ID_GET_VERSION));  // never written
    // Waiting for the channel to close, instead of calling stop(), leaves the queue with exactly
    // the two requests above, in that order.
    ASSERT_TRUE(disconnected(*worker.replies));
    // The reply channel closes after the port, so the port is free by now.
    EXPECT_TRUE(port_can_be_opened(device.port_path()));
    EXPECT_TRUE(disconnected(*worker.motion));
    worker.thread.join();
  });
  EXPECT_EQ(printed, "");
  // A true result from send() means that the message could not be delivered.
  EXPECT_TRUE(worker.requests->send(Message::request(ID_GET_VERSION))) << "the request receiver is gone";
  // Gives a frame written by mistake the time to reach the device before the check.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(device.received_frames().empty());
}

TEST(DeviceWorker, HandOverToAReleasedReceiverStopsTheWorker) {
  for (bool motion_report : {false, true}) {
    sim::SimulatedVek device({.silent = true});
    WorkerRun worker(device.port_path());
    std::optional<test::OutputCapture> capture(std::in_place, DiagnosticStream::error);
    // The receiver that stays open is the one to watch: its channel closes when the worker ends,
    // which the released one can no longer show.
    auto& still_open = motion_report ? worker.replies : worker.motion;
    if (motion_report) {
      // The receiver goes before the frame is sent; the other way round, the message could be
      // queued successfully and the worker would carry on.
      worker.motion.reset();
      device.send_frame(ID_GUN_MOTION, Bytes{'x'});
    } else {
      worker.replies.reset();
      device.send_frame(ID_GET_VERSION, Bytes{'V'});
    }
    const bool ended = disconnected(*still_open);
    // Read after the channel has closed, so this also requires the worker to report the failure
    // before it lets go of its channels.
    const std::string errors = capture->text();
    capture.reset();
    ASSERT_TRUE(ended) << motion_report;
    worker.thread.join();
    EXPECT_EQ(errors.rfind("Failed to send DPS message", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(port_can_be_opened(device.port_path()));
  }
}

// The table mixes error categories on purpose: ENODEV as a system error and no_such_device as a
// generic one must both count as gone, and of the two LinkError values only timed_out is idle.
TEST(ReadFailure, EachErrorIsIdleOrPassingOrTheDeviceGone) {
  const auto system = [](int value) { return std::error_code(value, std::system_category()); };
  const struct {
    std::error_code error;
    ReadFailure failure;
  } cases[] = {
      {LinkError::timed_out, ReadFailure::idle},
      {system(EINTR), ReadFailure::passing},
      {system(EAGAIN), ReadFailure::passing},
      {system(EBADF), ReadFailure::passing},
      {system(EIO), ReadFailure::gone},
      {system(ENXIO), ReadFailure::gone},
      {system(ENODEV), ReadFailure::gone},
      {system(ENOENT), ReadFailure::gone},
      {std::make_error_code(std::errc::no_such_device), ReadFailure::gone},
      {LinkError::no_reply, ReadFailure::passing},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_read_failure(c.error), c.failure) << c.error.message();
}

// The worker's answer to each kind of failure: a passing one is said and tried again
// after a pause, the worker going on with its requests; a device that has gone is said
// once, and the worker ends, the port freed before its channels close.
TEST(DeviceWorker, AFailedWaitOrReadGoesOnUnlessTheDeviceHasGone) {
  const struct {
    int error;
    bool gone;
  } cases[] = {{EINTR, false}, {EAGAIN, false}, {EIO, true}, {ENXIO, true}, {ENODEV, true}, {ENOENT, true}};
  for (const bool early_wake : {true, false}) {
    for (const auto& c : cases) {
      const std::error_code error(c.error, std::system_category());
      SCOPED_TRACE(error.message() + (early_wake ? ", waiting on the port" : ", reading the port"));
      sim::SimulatedVek device;
      test::OutputCapture output(DiagnosticStream::output);
      WorkerRun worker(device.port_path(), {.early_wake = early_wake});
      // The failure is met by the worker's next call on the port, which is a wait with early_wake
      // and a read without it. Both must print the same header line.
      worker.counters->fail_next(error);
      if (c.gone) {
        EXPECT_TRUE(disconnected(*worker.replies)) << "the worker goes on";
        worker.thread.join();
        EXPECT_EQ(output.lines(), std::vector<std::string>{"Error reading header: " + error.message()});
        EXPECT_TRUE(port_can_be_opened(device.port_path()));
      } else {
        worker.requests->send(Message::request(ID_GET_VERSION));
        // The reply can only be read by a port call made after the request was written, so its
        // arrival shows that the worker got past the failure.
        const auto reply = next(*worker.replies);
        ASSERT_TRUE(reply) << "the worker stopped";
        EXPECT_EQ(reply->id, ID_GET_VERSION);
        EXPECT_EQ(output.count("Error reading header: " + error.message()), 1u);
      }
    }
  }
}

TEST(DeviceWorker, AnUnpluggedDeviceEndsTheWorkerWithOneLineAndFreesItsPortName) {
  sim::SimulatedVek device({.silent = true});
  test::OutputCapture output(DiagnosticStream::output);
  WorkerRun worker(device.port_path());
  const auto unplugged = Clock::now();
  device.unplug();
  ASSERT_TRUE(disconnected(*worker.motion)) << "the worker goes on";
  EXPECT_LT(Clock::now() - unplugged, test::within(1s));
  // Joined before the output is compared, so that a second line from the ending worker could not
  // slip in later.
  worker.thread.join();
  EXPECT_EQ(output.lines(), std::vector<std::string>{"Error reading header: Input/output error"});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(output.lines().size(), 1u) << "nothing more is said";
}

// Time from queueing each of several requests to its write, one after the other.
std::chrono::nanoseconds request_latency(sim::SimulatedVek& device, WorkerOptions options, bool after_error) {
  WorkerRun worker(device.port_path(), options);
  if (after_error) {
    // A failure that passes: the worker pauses its reads for a read time-out.
    worker.counters->fail_next(std::error_code(EINTR, std::system_category()));
    // Waits and reads are added up because the mode decides which of the two the worker uses.
    EXPECT_TRUE(eventually([&] { return worker.counters->waits + worker.counters->reads >= 2; }));
  }
  std::chrono::nanoseconds total{};
  // Counting from 1 makes i the number of writes expected so far. The next request is queued only
  // after the previous one was written, so the measured times never overlap.
  for (std::size_t i = 1; i <= 6; ++i) {
    const auto queued = Clock::now();
    worker.requests->send(Message::request(ID_GET_VERSION));
    EXPECT_TRUE(eventually([&] { return worker.counters->writes().size() >= i; }));
    // The port notes the time of each write itself, so the 1 ms polling above adds nothing to the
    // total.
    total += worker.counters->writes().back() - queued;
  }
  return total;
}

TEST(DeviceWorker, EarlyWakeUpSendsAQueuedRequestWithoutWaitingOutTheRead) {
  for (bool after_error : {false, true}) {
    // Silent devices, because a reply would end a read early and make the plain worker look faster
    // than it is.
    sim::SimulatedVek woken({.silent = true});
    sim::SimulatedVek paced({.silent = true});
    std::chrono::nanoseconds early{};
    std::chrono::nanoseconds plain{};
    test::output_of([&] {
      early = request_latency(woken, {.early_wake = true}, after_error);
      plain = request_latency(paced, {.early_wake = false}, after_error);
    });
    // If each of the six plain requests waits out about 100 ms, the total is near 600 ms and the
    // early one must stay below 150 ms, or 25 ms a request. The after_error round demands the same
    // of the pause that follows a failure: a queued request has to cut it short too.
    EXPECT_LT(early * 4, plain) << (after_error ? "after a read error" : "silent device") << ": early "
                                << early.count() << " ns, plain " << plain.count() << " ns";
  }
}

}  // namespace
}  // namespace vek
