/*
 * Keeps the reports of a motion test and writes them out as CSV. Forwarder threads push reports
 * into a channel through ReportHandover, and MotionRecorder drains it whenever a test starts,
 * stops or completes, with add() choosing by arrival time what belongs to the test. Besides the
 * channel, the two sides share one atomic flag, raised by start() and lowered by complete(), which
 * makes reports outside a recording stop at the sender. readings_csv() then splits each kept
 * report into named values and lines them up under common columns.
 */
#include "commands/motion_readings.hpp"

#include <ctime>
#include <map>
#include <regex>
#include <string_view>
#include <utility>
#include <variant>

#include "page/motion_series.hpp"

namespace vek {

namespace {
std::pair<Sender<ArrivedReport>, Receiver<ArrivedReport>> report_channel() { return make_channel<ArrivedReport>(); }
}  // namespace

void ReportHandover::hand_over(ArrivedReport report) {
  if (!recording_->load(std::memory_order_acquire)) return;
  [[maybe_unused]] auto refused = sender_.send(std::move(report));
}

MotionRecorder::MotionRecorder() : MotionRecorder(report_channel()) {}

// Both ends have to come from the same channel, so the default constructor makes the pair once and
// passes it here to be split.
MotionRecorder::MotionRecorder(std::pair<Sender<ArrivedReport>, Receiver<ArrivedReport>> channel)
    : sender_(std::move(channel.first)), receiver_(std::move(channel.second)) {}

void MotionRecorder::take_arrived(std::optional<Clock::time_point> until) {
  for (;;) {
    // The deadline is one fixed moment, so all reports taken in this call share a single wait.
    // Anything but a report, such as the deadline passing, ends the loop.
    auto received = until ? receiver_.recv_until(*until) : receiver_.try_recv();
    auto* arrived = std::get_if<ArrivedReport>(&received);
    if (!arrived) return;
    add(std::move(arrived->report), arrived->received_at);
  }
}

std::optional<MotionRecorder::Clock::time_point> MotionRecorder::complete_at() const {
  if (!current_ || !stopped_at_) return std::nullopt;
  return *stopped_at_ + kReadingsSettle;
}

void MotionRecorder::start(Clock::time_point now, std::chrono::system_clock::time_point wall_now) {
  // Whatever came before belongs to no test, or to the last one, which is complete by now.
  take_arrived();
  current_ = MotionReadings{wall_now, {}};
  started_ = now;
  stopped_at_.reset();
  // Raised last, once the new test's state is in place. handle_test_accel calls start() before it
  // asks the device for motion, so the flag is up before that request.
  recording_->store(true, std::memory_order_release);
}

void MotionRecorder::stop(Clock::time_point now) {
  take_arrived();
  // A repeated stop keeps the first time, so it neither lengthens the test nor postpones its
  // completion.
  if (current_ && !stopped_at_) stopped_at_ = now;
}

void MotionRecorder::add(std::string report, Clock::time_point received_at) {
  if (!current_ || received_at < started_) return;
  // The stop itself is excluded, the start included: with a start at 10.0 s and a stop at 12.0 s,
  // a report at 10.0 s is kept and one at 12.0 s is not.
  if (stopped_at_ && received_at >= *stopped_at_) return;
  current_->reports.push_back({received_at - started_, std::move(report)});
}

bool MotionRecorder::complete() {
  take_arrived();
  if (!current_ || !stopped_at_) return false;
  completed_ = std::move(current_);
  // A moved-from optional still holds a value, so without this reset add() would go on seeing a
  // current test.
  current_.reset();
  stopped_at_.reset();
  recording_->store(false, std::memory_order_release);
  return true;
}

namespace {

// A report's named values, each name once (its first value), in the order they come.
using Values = std::vector<std::pair<std::string, std::string>>;

Values values_of(const std::string& report) {
  static const std::regex series{std::string(motion_series_pattern()), std::regex::ECMAScript};
  Values values;
  int unnamed = 0;
  for (std::sregex_iterator match(report.begin(), report.end(), series), end; match != end; ++match) {
    // Only unnamed values advance the counter: unnamed, "x", unnamed become "value 1", "x", "value
    // 2".
    std::string name = (*match)[1].matched ? (*match)[1].str() : "value " + std::to_string(++unnamed);
    bool known = false;
    for (const auto& [seen, value] : values) known = known || seen == name;
    if (!known) values.emplace_back(std::move(name), (*match)[2].str());
  }
  return values;
}

// The columns around the series. A series of the same name gets its column under the
// name with " (series)" after it, which no series and no unnamed value ("value 1") can
// have: a series name holds no space.
constexpr std::string_view kSecondsColumn = "seconds";
constexpr std::string_view kReportColumn = "report";
std::string series_column(const std::string& name) {
  return name == kSecondsColumn || name == kReportColumn ? name + " (series)" : name;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Seconds with three decimals and a full stop whatever the locale, rounded to the
// millisecond.
std::string seconds_text(std::chrono::steady_clock::duration since) {
  const auto ms = std::chrono::round<std::chrono::milliseconds>(since).count();
  // The remainder loses its leading zeros, which the padding restores: 1005 ms gives "5" and so
  // "1.005". This needs a duration of zero or more, which add() ensures by refusing reports from
  // before the start.
  const std::string fraction = std::to_string(ms % 1000);
  return std::to_string(ms / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

}  // namespace

std::string readings_csv(const MotionReadings& readings) {
  std::vector<Values> rows;
  std::vector<std::string> names;
  std::map<std::string, std::size_t> column;
  for (const MotionReading& reading : readings.reports) {
    rows.push_back(values_of(reading.report));
    for (const auto& [name, value] : rows.back()) {
      // emplace succeeds only for a new name, whose column is the count of names so far; the first
      // gets 0. All reports are read before the header, since a later one may bring a new name.
      if (column.emplace(name, names.size()).second) names.push_back(name);
    }
  }
  std::string csv(kSecondsColumn);
  for (const std::string& name : names) csv += "," + csv_field(series_column(name));
  csv += "," + std::string(kReportColumn) + "\r\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> cells(names.size());
    for (const auto& [name, value] : rows[i]) cells[column.at(name)] = value;
    csv += seconds_text(readings.reports[i].since_start);
    for (const std::string& cell : cells) csv += "," + csv_field(cell);
    csv += "," + csv_field(readings.reports[i].report) + "\r\n";
  }
  return csv;
}

std::string readings_file_name(std::chrono::system_clock::time_point started_at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(started_at);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string("vek-readings-") + stamp + ".csv";
}

}  // namespace vek
