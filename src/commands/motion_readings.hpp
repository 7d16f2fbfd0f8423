#pragma once
// What a motion test showed, kept so that the user can save it: every report the host
// received during the test, with when it came, and the CSV text that is written of it.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/channel.hpp"

namespace vek {

struct MotionReading {
  // From the test's start request to the report's arrival at the host.
  std::chrono::steady_clock::duration since_start{};
  std::string report;  // its text, as the device sent it (valid UTF-8)
};

struct MotionReadings {
  // The test's start, on the wall clock (the file's suggested name shows it).
  std::chrono::system_clock::time_point started_at{};
  std::vector<MotionReading> reports;
};

// A report as the MotionForwarder took it from the motion channel.
struct ArrivedReport {
  std::string report;  // valid UTF-8
  std::chrono::steady_clock::time_point received_at;
};

// How a forwarder, on its own thread, hands its reports to the MotionRecorder: kept only
// while a test is being recorded (from its start until it is complete), so that nothing
// piles up while a device streams between tests and the recorder need not be asked to
// take each report in.
class ReportHandover {
 public:
  void hand_over(ArrivedReport report);

 private:
  friend class MotionRecorder;
  ReportHandover(Sender<ArrivedReport> sender, std::shared_ptr<const std::atomic<bool>> recording)
      : sender_(std::move(sender)), recording_(std::move(recording)) {}
  Sender<ArrivedReport> sender_;
  std::shared_ptr<const std::atomic<bool>> recording_;
};

// Follows the tests as the page runs them: a test's readings are the reports received
// from its start request to its stop request; it is complete once the reports that were on
// their way at the stop have come in (complete() is called then), and it stays the last
// completed test until the next one completes. Used on the thread that runs the commands;
// the forwarders hand it their reports through a channel of its own, which it takes in as
// the test starts, stops and completes, so that what arrived reaches it even once nothing
// posted runs any more (as the program ends).
class MotionRecorder {
 public:
  using Clock = std::chrono::steady_clock;

  MotionRecorder();
  // For a forwarder's thread: where it hands each report it takes.
  ReportHandover report_sender() const { return {sender_, recording_}; }
  // Takes in the reports handed over so far; with `until`, waits until then for more.
  void take_arrived(std::optional<Clock::time_point> until = std::nullopt);
  // When the stopped test is complete: its stop and the time the reports on their way
  // then have to come in. None while no stopped test waits for that.
  std::optional<Clock::time_point> complete_at() const;

  // A test starts: the reports from now on are its.
  void start(Clock::time_point now, std::chrono::system_clock::time_point wall_now);
  // Its stop was requested: reports received later are not its.
  void stop(Clock::time_point now);
  // A report, received by the host at `received_at`: kept when it belongs to the test.
  void add(std::string report, Clock::time_point received_at);
  // The stopped test is complete (what was handed over is taken in first): from now on it
  // is the last completed one. False when no test was stopped since the last completion.
  bool complete();

  const std::optional<MotionReadings>& last_completed() const { return completed_; }

 private:
  explicit MotionRecorder(std::pair<Sender<ArrivedReport>, Receiver<ArrivedReport>> channel);

  std::optional<MotionReadings> current_;
  Clock::time_point started_{};
  std::optional<Clock::time_point> stopped_at_;
  std::optional<MotionReadings> completed_;
  Sender<ArrivedReport> sender_;
  Receiver<ArrivedReport> receiver_;
  std::shared_ptr<std::atomic<bool>> recording_ = std::make_shared<std::atomic<bool>>(false);
};

// How long after a test's stop request the reports that were on their way have come in.
inline constexpr std::chrono::milliseconds kReadingsSettle{300};

// The readings as CSV (RFC 4180, UTF-8, CR LF line ends): a header "seconds", one column
// per series name in the order the reports first name them (the page's chart rule), then
// "report"; a row per report: its seconds since the start with three decimals and a full
// stop, each series' value exactly as written (empty where the report has none), and the
// report's text. A field is quoted when it holds a comma, a double quote, CR or LF.
std::string readings_csv(const MotionReadings& readings);

// "vek-readings-YYYYMMDD-HHMMSS.csv" for the test's start, in local time.
std::string readings_file_name(std::chrono::system_clock::time_point started_at);

}  // namespace vek
