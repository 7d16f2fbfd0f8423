#pragma once
// What a motion test showed, kept so that the user can save it: every report the host
// received during the test, with when it came, and the CSV text that is written of it.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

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

// Follows the tests as the page runs them: a test's readings are the reports received
// from its start request to its stop request; it is complete once the reports that were on
// their way at the stop have come in (complete() is called then), and it stays the last
// completed test until the next one completes. Used on the window's thread.
class MotionRecorder {
 public:
  using Clock = std::chrono::steady_clock;

  // A test starts: the reports from now on are its.
  void start(Clock::time_point now, std::chrono::system_clock::time_point wall_now);
  // Its stop was requested: reports received later are not its.
  void stop(Clock::time_point now);
  // A report, received by the host at `received_at`: kept when it belongs to the test.
  void add(std::string report, Clock::time_point received_at);
  // The stopped test is complete: from now on it is the last completed one. False when no
  // test was stopped since the last completion.
  bool complete();

  const std::optional<MotionReadings>& last_completed() const { return completed_; }
  bool running() const { return current_.has_value() && !stopped_at_; }

 private:
  std::optional<MotionReadings> current_;
  Clock::time_point started_{};
  std::optional<Clock::time_point> stopped_at_;
  std::optional<MotionReadings> completed_;
};

// The readings as CSV (RFC 4180, UTF-8, CR LF line ends): a header "seconds", one column
// per series name in the order the reports first name them (the page's chart rule), then
// "report"; a row per report: its seconds since the start with three decimals and a full
// stop, each series' value exactly as written (empty where the report has none), and the
// report's text. A field is quoted when it holds a comma, a double quote, CR or LF.
std::string readings_csv(const MotionReadings& readings);

// "vek-readings-YYYYMMDD-HHMMSS.csv" for the test's start, in local time.
std::string readings_file_name(std::chrono::system_clock::time_point started_at);

}  // namespace vek
