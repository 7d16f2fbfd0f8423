// Saving a motion test's readings from the host's side: the reports the forwarder brought
// during the test, the desktop's dialog asked where, the file written whole (or the page
// told why not), and --readings writing each completed test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "support/file_bytes.hpp"
#include "support/connected_device.hpp"
#include "support/eventually.hpp"
#include "support/output_capture.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string numbered_report(std::uint64_t index) { return "n=" + std::to_string(index) + " constructor=1e-3"; }

// One motion test through the page's commands, and the reports it brought shown.
void run_test(test::ConnectedDevice& f) {
  f.command("test_accel");
  // Ten reports shown, that is received by the host: the ones still on the line when the
  // stop is asked for are not the test's.
  constexpr std::string_view kReportCall = "vek.gun_motion(";
  ASSERT_TRUE(test::eventually([&] {
    f.window.run_posted();
    return std::count_if(f.window.scripts.begin(), f.window.scripts.end(),
                         [&](const std::string& script) { return script.starts_with(kReportCall); }) >= 10;
  }));
  f.command("test_accel_stop");
  ASSERT_TRUE(test::eventually([&] { return !f.sim.motion_running(); }));
  std::this_thread::sleep_for(100ms);  // the reports on their way reach the forwarder
  f.window.run_posted();
  ASSERT_FALSE(f.window.delays.empty());
  EXPECT_EQ(f.window.delays.back(), kReadingsSettle);
  f.window.run_delayed();
}

TEST(SaveReadings, TheDialogIsAskedAndTheTestsReportsAreWrittenWhole) {
  test::TemporaryWorkingDirectory folder;
  test::ConnectedDevice f({.motion_interval = 10ms, .motion_text = numbered_report});
  ASSERT_TRUE(f.state.device);
  f.command("save_readings");
  EXPECT_FALSE(f.window.save_question) << "nothing to save before the first test";

  ASSERT_NO_FATAL_FAILURE(run_test(f));
  const auto& readings = f.state.readings.last_completed();
  ASSERT_TRUE(readings);
  ASSERT_GE(readings->reports.size(), 10u);
  for (std::size_t i = 0; i < readings->reports.size(); ++i) {
    EXPECT_EQ(readings->reports[i].report, numbered_report(i)) << "every report, in order";
  }

  test::OutputCapture output(DiagnosticStream::output);
  f.window.scripts.clear();
  f.command("save_readings");
  ASSERT_TRUE(f.window.save_question);
  EXPECT_EQ(f.window.save_question->name, readings_file_name(readings->started_at));
  EXPECT_EQ(f.window.save_question->folder, "") << "the platform's documents folder";
  const std::string path = (folder.path() / "kept.csv").string();
  ASSERT_TRUE(f.window.answer_save(path));
  EXPECT_EQ(test::file_bytes(path), readings_csv(*readings));
  EXPECT_EQ(f.window.scripts, std::vector<std::string>{page::readings_saved(true, "kept.csv")});
  EXPECT_EQ(output.lines(LineSource::host), std::vector<std::string>{"Readings saved to " + path});

  // Cancelled: nothing written, nothing said.
  f.window.scripts.clear();
  f.command("save_readings");
  ASSERT_TRUE(f.window.answer_save(std::nullopt));
  EXPECT_TRUE(f.window.scripts.empty());
  EXPECT_FALSE(fs::exists(folder.path() / readings_file_name(readings->started_at)));

  // A place where it cannot be written: the page hears why, in the system's words.
  f.command("save_readings");
  ASSERT_TRUE(f.window.answer_save((folder.path() / "gone" / "kept.csv").string()));
  EXPECT_EQ(f.window.scripts, std::vector<std::string>{page::readings_saved(false, "No such file or directory")});
}

TEST(SaveReadings, TheReadingsOptionWritesEachCompletedTestAsTheDialogWould) {
  test::TemporaryWorkingDirectory folder;
  test::ConnectedDevice f({.motion_interval = 10ms, .motion_text = numbered_report});
  ASSERT_TRUE(f.state.device);
  const std::string option_file = (folder.path() / "each-test.csv").string();
  f.state.readings_file = option_file;
  ASSERT_NO_FATAL_FAILURE(run_test(f));
  ASSERT_TRUE(fs::exists(option_file));

  f.command("save_readings");
  const std::string dialog_file = (folder.path() / "chosen.csv").string();
  ASSERT_TRUE(f.window.answer_save(dialog_file));
  EXPECT_EQ(test::file_bytes(option_file), test::file_bytes(dialog_file)) << "the same bytes for the same test";

  // The next test replaces what the file held.
  const std::string first = test::file_bytes(option_file);
  ASSERT_NO_FATAL_FAILURE(run_test(f));
  EXPECT_NE(test::file_bytes(option_file), first);
  EXPECT_EQ(test::file_bytes(option_file), readings_csv(*f.state.readings.last_completed()));
}

// Standard output stays one line an event, whatever the path holds.
TEST(SaveReadings, TheLineOnStandardOutputEscapesWhatThePathHolds) {
  test::TemporaryWorkingDirectory folder;
  test::ConnectedDevice f({.motion_interval = 10ms});
  ASSERT_TRUE(f.state.device);
  ASSERT_NO_FATAL_FAILURE(run_test(f));
  const std::string at = folder.path().string() + "/";
  const struct {
    std::string path;
    std::string line;
  } cases[] = {
      {at + "plain.csv", "Readings saved to " + at + "plain.csv"},
      {at + "line\nfeed.csv", "Readings saved to " + at + "line\\nfeed.csv"},
      {at + "tab\tand\rreturn.csv", "Readings saved to " + at + "tab\\tand\\rreturn.csv"},
      {at + "bell\x07.csv", "Readings saved to " + at + "bell\\u0007.csv"},
      {at + "gone\n/x.csv", "Readings not saved to " + at + "gone\\n/x.csv: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    test::OutputCapture output(DiagnosticStream::output);
    f.command("save_readings");
    ASSERT_TRUE(f.window.answer_save(c.path));
    EXPECT_EQ(output.lines(LineSource::host), std::vector<std::string>{c.line});
  }
}

// The program ends (Close, a signal, the window manager) while a test runs or a moment
// after its stop: the window runs no posted or delayed work any more, and the test is
// still written whole, with every report the host received before its stop.
TEST(SaveReadings, TheLastTestReachesTheFileWhenTheProgramEnds) {
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "ended during the test" : "ended 100 ms after the stop");
    test::TemporaryWorkingDirectory folder;
    test::ConnectedDevice f({.motion_interval = 10ms, .motion_text = numbered_report});
    ASSERT_TRUE(f.state.device);
    const std::string file = (folder.path() / "last-test.csv").string();
    f.state.readings_file = file;
    test::OutputCapture output(DiagnosticStream::output);
    f.command("test_accel");
    ASSERT_TRUE(test::eventually([&] { return f.sim.motion_reports_sent() >= 15; }));
    if (!running) {
      f.command("test_accel_stop");
      std::this_thread::sleep_for(100ms);
    }
    // The window has closed: what it had posted and planned never runs.
    end_motion_test_before_exit(f.state);

    EXPECT_FALSE(f.sim.motion_running()) << "stopped on the wire";
    ASSERT_TRUE(fs::exists(file));
    const auto& readings = f.state.readings.last_completed();
    ASSERT_TRUE(readings);
    EXPECT_EQ(test::file_bytes(file), readings_csv(*readings));
    ASSERT_GE(readings->reports.size(), 10u);
    for (std::size_t i = 0; i < readings->reports.size(); ++i) {
      EXPECT_EQ(readings->reports[i].report, numbered_report(i)) << "every report, in order";
    }
    EXPECT_EQ(output.count("Readings saved to " + file), 1u) << output.text();
    f.state.device.reset();  // its worker has ended with the stop
  }
}

}  // namespace
}  // namespace vek
