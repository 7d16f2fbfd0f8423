// What a motion test showed, kept and written as CSV: which reports belong to the test, the
// file's bytes for reports with odd names and texts, the name it is suggested under, and
// writing it whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/file_replacement.hpp"
#include "commands/motion_readings.hpp"
#include "support/file_bytes.hpp"
#include "support/series_cases.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

MotionReadings readings(std::initializer_list<std::pair<std::chrono::milliseconds, std::string>> reports) {
  MotionReadings result;
  for (const auto& [since, text] : reports) result.reports.push_back({since, text});
  return result;
}

TEST(MotionReadings, TheTestsReportsAreThoseBetweenItsStartAndItsStop) {
  MotionRecorder recorder;
  const auto t0 = Clock::now();
  recorder.add("before any test", t0);
  recorder.start(t0 + 1s, std::chrono::system_clock::now());
  recorder.add("streamed before the start", t0 + 500ms);
  recorder.add("x=1", t0 + 1100ms);
  EXPECT_FALSE(recorder.complete()) << "not stopped yet";
  recorder.stop(t0 + 3s);
  // Reports on their way at the stop come in after it, stamped before it.
  recorder.add("x=2", t0 + 2999ms);
  recorder.add("after the stop", t0 + 3s);
  EXPECT_FALSE(recorder.last_completed());
  ASSERT_TRUE(recorder.complete());
  ASSERT_TRUE(recorder.last_completed());
  const auto& completed = recorder.last_completed()->reports;
  ASSERT_EQ(completed.size(), 2u);
  EXPECT_EQ(completed[0].report, "x=1");
  EXPECT_EQ(completed[0].since_start, 100ms);
  EXPECT_EQ(completed[1].report, "x=2");
  EXPECT_FALSE(recorder.complete()) << "once";

  // The next test is recorded apart; the last completed one stays until it completes.
  recorder.start(t0 + 10s, std::chrono::system_clock::now());
  recorder.add("y=5", t0 + 10500ms);
  EXPECT_EQ(recorder.last_completed()->reports.size(), 2u);
  recorder.stop(t0 + 12s);
  ASSERT_TRUE(recorder.complete());
  ASSERT_EQ(recorder.last_completed()->reports.size(), 1u);
  EXPECT_EQ(recorder.last_completed()->reports[0].report, "y=5");
}

// Series are named as the page's chart names them; values are kept as the device wrote
// them; texts that CSV must quote are quoted; seconds have a full stop in every locale.
TEST(MotionReadings, TheCsvHoldsEverySeriesAsWrittenAndEveryReportWhole) {
  const MotionReadings odd = readings({
      {12ms, "x=12 y=-3 z=981"},
      {20ms, "constructor=1e-3 x=+7 x=8"},
      {1001ms, "tilt 7, said \"the bench\""},
      {1500ms, "\xCF\x89=2.50 \xC3\xA9t\xC3\xA9_1=3"},  // omega, "ete_1"
      {2049ms, "no numbers at all"},
      {2051ms, "line\nbreak y=1"},
  });
  const std::string expected =
      "seconds,x,y,z,constructor,value 1,\xCF\x89,\xC3\xA9t\xC3\xA9_1,report\r\n"
      "0.012,12,-3,981,,,,,x=12 y=-3 z=981\r\n"
      "0.020,+7,,,1e-3,,,,constructor=1e-3 x=+7 x=8\r\n"
      "1.001,,,,,7,,,\"tilt 7, said \"\"the bench\"\"\"\r\n"
      "1.500,,,,,,2.50,3,\xCF\x89=2.50 \xC3\xA9t\xC3\xA9_1=3\r\n"
      "2.049,,,,,,,,no numbers at all\r\n"
      "2.051,,1,,,,,,\"line\nbreak y=1\"\r\n";
  EXPECT_EQ(readings_csv(odd), expected);

  // Under a locale whose decimal mark is a comma, where the system has one.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(readings_csv(odd), expected);
    std::setlocale(LC_ALL, before.c_str());
  }
  EXPECT_EQ(readings_csv({}), "seconds,report\r\n");
}

// Each report's values, as the table of the series rule has them: one column per name,
// in order, each value as written.
TEST(MotionReadings, FollowTheSeriesRule) {
  for (const test::SeriesCase& c : test::series_cases()) {
    SCOPED_TRACE(c.report);
    const std::string csv = readings_csv(readings({{10ms, c.report}}));
    std::string header = "seconds";
    std::string row = "0.010";
    for (const auto& [name, value] : c.values) {
      header += "," + name;
      row += "," + value;
    }
    std::string report = c.report;
    if (report.find_first_of(",\"\r\n") != std::string::npos) {
      for (std::size_t at = 0; (at = report.find('"', at)) != std::string::npos; at += 2) report.insert(at, 1, '"');
      report = "\"" + report + "\"";
    }
    EXPECT_EQ(csv, header + ",report\r\n" + row + "," + report + "\r\n");
  }
}

// A series may be called what the file's own columns are called: its column gets a name
// of its own, which no series can have.
TEST(MotionReadings, ColumnNamesStayApart) {
  const struct {
    const char* report;
    const char* header;
  } cases[] = {
      {"seconds=1 x=2", "seconds,seconds (series),x,report"},
      {"report=1 seconds=2", "seconds,report (series),seconds (series),report"},
      {"Seconds=1 reports=2 report_1=3", "seconds,Seconds,reports,report_1,report"},
      {"7 seconds", "seconds,value 1,report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const std::string csv = readings_csv(readings({{10ms, c.report}}));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), c.header);
  }
}

TEST(MotionReadings, TheSuggestedNameIsTheTestsStartInLocalTime) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 16;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  const auto started = std::chrono::system_clock::from_time_t(std::mktime(&local)) + 600ms;
  EXPECT_EQ(readings_file_name(started), "vek-readings-20261216-090507.csv");
}

TEST(FileReplacement, WritesWholeReplacesAndLeavesNothingWhenItCannot) {
  test::TemporaryWorkingDirectory folder;
  const std::string target = (folder.path() / "readings.csv").string();
  ASSERT_TRUE(replace_file(target, "first\r\n"));
  EXPECT_EQ(test::file_bytes(target), "first\r\n");
  ASSERT_TRUE(replace_file(target, "second\r\n"));
  EXPECT_EQ(test::file_bytes(target), "second\r\n");
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

  const struct {
    const char* what;
    std::string target;
  } failures[] = {
      {"the folder is gone", (folder.path() / "gone" / "readings.csv").string()},
      {"a folder stands at the name", (fs::create_directory(folder.path() / "taken"), (folder.path() / "taken").string())},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    const auto written = replace_file(c.target, "lost\r\n");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message().empty());
  }
  // Nothing half written is left anywhere.
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"readings.csv", "taken"}));
}

// The process's umask is shared by every thread (GTK's, GIO's and WebKit's too): writing
// a file never changes it, not even for a moment. The file keeps the mode of the one it
// replaces, and a symbolic link stays a link to the file that gets the new content.
TEST(FileReplacement, LeavesTheProcessTheModeAndTheLinkAsTheyWere) {
  test::TemporaryWorkingDirectory folder;
  const fs::path target = folder.path() / "readings.csv";
  ASSERT_TRUE(replace_file(target.string(), "first\r\n"));
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = folder.path() / "latest.csv";
  fs::create_symlink("readings.csv", link);

  const auto umask_now = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Umask:")) return line;
    }
    return std::string();
  };
  const std::string before = umask_now();
  ASSERT_FALSE(before.empty());
  std::atomic<bool> writing{true};
  std::atomic<int> changed{0};
  std::thread watcher([&] {
    while (writing) {
      if (umask_now() != before) ++changed;
    }
  });
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(replace_file(link.string(), "round " + std::to_string(round) + "\r\n"));
  }
  writing = false;
  watcher.join();
  EXPECT_EQ(changed, 0) << "another thread saw the umask change";

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "readings.csv");
  EXPECT_EQ(test::file_bytes(target.string()), "round 199\r\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A link to a file that is not there yet: the file is made where it points.
  const fs::path dangling = folder.path() / "next.csv";
  fs::create_symlink("made-later.csv", dangling);
  ASSERT_TRUE(replace_file(dangling.string(), "new\r\n"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(test::file_bytes((folder.path() / "made-later.csv").string()), "new\r\n");
}

}  // namespace
}  // namespace vek
