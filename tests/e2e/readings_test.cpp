// Keeping what the motion test showed, as a user does it with the unmodified vek-config:
// "Save readings..." after a test, a path typed into the desktop's real save dialog, and
// the file's bytes exactly as the rules give them; Cancel writes nothing; a folder that
// cannot be written names the reason in the window; --readings writes the same bytes. In a
// German locale, whose decimal mark is a comma, the seconds keep their full stop.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "command_runner.hpp"
#include "end_to_end_test.hpp"
#include "page/page_timings.hpp"
#include "support/file_bytes.hpp"
#include "support/locales.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the simulated VEK streams, in turn: a series named as every script object's member
// is, a value with an exponent, a text with a comma and quotes, a name beyond ASCII.
const std::vector<std::string> kReports = {
    "x=12 constructor=1e-3",
    "tilt 7, said \"ok\"",
    "\xCF\x89=2.50 x=-1",
};
// The file's header, and each report's row after its seconds, as the rules give them.
constexpr char kHeader[] = "seconds,x,constructor,value 1,\xCF\x89,report";
const std::vector<std::string> kRowEnds = {
    ",12,1e-3,,,x=12 constructor=1e-3",
    ",,,7,,\"tilt 7, said \"\"ok\"\"\"",
    ",-1,,,2.50,\xCF\x89=2.50 x=-1",
};

class Readings : public EndToEndTest {
 protected:
  // Shell commands that run the program in a German locale (generated where the machine
  // has none).
  std::string german_locale() {
    const auto german = generated_locale("de_DE");
    if (!german) return "";
    return "export LOCPATH='" + test_locales_folder() + "' LC_ALL=" + *german;
  }

  // Presses "Save readings..." (once it is back in place of the line about the last save)
  // and waits for the desktop's dialog beside the window.
  std::optional<unsigned long> open_dialog() {
    const auto shown = screen().wait_for(
        [](const WindowImage& image) { return find_settings_buttons(image, true).save_readings.has_value(); }, 10s);
    if (!shown) {
      ADD_FAILURE() << "no Save readings button";
      keep(screen().capture(), "no-save-readings");
      return std::nullopt;
    }
    screen().click(160, find_settings_buttons(*shown, true).save_readings->middle());
    const auto dialog = x11().wait_for_window(program().pid(), 20s, screen().window());
    if (!dialog) {
      ADD_FAILURE() << "no save dialog";
      return std::nullopt;
    }
    EXPECT_EQ(run_command({"xdotool", "windowfocus", "--sync", std::to_string(*dialog)}).exit_status, 0);
    return dialog;
  }

  // The line about a save the program made (standard output has said so) takes the
  // button's place in the window, which the page shows once it has had the program's word.
  void wait_for_the_line_about_the_save() {
    EXPECT_TRUE(screen().wait_for(
        [](const WindowImage& image) { return !find_settings_buttons(image, true).save_readings.has_value(); }, 10s))
        << "the line about the save did not take the button's place";
  }

  // Types into the focused dialog as a user does: the whole name replaced by a path.
  void type_path(const std::string& path) {
    run_command({"xdotool", "key", "ctrl+a"});
    run_command({"xdotool", "type", "--delay", "20", path});
    run_command({"xdotool", "key", "Return"});
  }

  void wait_gone(unsigned long dialog) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (x11().visible(dialog) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(x11().visible(dialog)) << "the dialog stayed";
  }

  // vek-config with --readings against a VEK that streams the reports above; returns the
  // VEK, once the settings pane shows.
  sim::SimulatedVek* start_with_readings_file(const std::string& file) {
    sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0",
                                         .motion_interval = 60ms,
                                         .motion_text = [](std::uint64_t i) { return kReports[i % kReports.size()]; }});
    start({ports.add(vek.port_path())}, {"-m", "--readings", file});
    if (HasFailure()) return nullptr;
    settings_ = wait_for_settings_pane(true, "settings");
    return HasFailure() ? nullptr : &vek;
  }

  void expect_ended_by_sigterm() {
    const auto status = program().wait_for_exit(10s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM) << *status;
  }

  TemporaryWorkingDirectory folder_;
  WindowImage settings_;
};

// The seconds at the start of a row, "S.mmm", and their length; none when the row does not
// start so.
std::optional<std::pair<double, std::size_t>> row_seconds(std::string_view row) {
  const std::size_t point = row.find('.');
  if (point == 0 || point == std::string_view::npos || row.size() < point + 4) return std::nullopt;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(row.substr(0, point)) || !digits(row.substr(point + 1, 3))) return std::nullopt;
  return std::pair{std::stod(std::string(row.substr(0, point + 4))), point + 4};
}

// The file holds the header and, for every report, its seconds and the row the rules give.
void expect_readings_file(const std::string& bytes) {
  ASSERT_TRUE(bytes.starts_with(std::string(kHeader) + "\r\n")) << bytes;
  std::size_t at = std::string(kHeader).size() + 2;
  double last = -1;
  int rows = 0;
  while (at < bytes.size()) {
    const std::string_view rest = std::string_view(bytes).substr(at);
    const auto seconds = row_seconds(rest);
    ASSERT_TRUE(seconds) << "row " << rows << ": " << rest.substr(0, 80);
    EXPECT_GE(seconds->first, last) << "in order";
    last = seconds->first;
    const std::string& row_end = kRowEnds[static_cast<std::size_t>(rows) % kRowEnds.size()];
    ASSERT_EQ(rest.substr(seconds->second, row_end.size() + 2), row_end + "\r\n") << "row " << rows;
    at += seconds->second + row_end.size() + 2;
    ++rows;
  }
  EXPECT_GE(rows, 10) << "reports all through the test";
  // The rows' seconds count from the test's start, and the test stops itself.
  EXPECT_LT(last, page_timing::test_for_ms / 1000.0 + 0.5) << "no reports after the test's own length";
}

TEST_F(Readings, SavedThroughTheDesktopsDialogExactlyAsTheRulesSay) {
  const std::string locale = german_locale();
  ASSERT_FALSE(locale.empty()) << "no German locale could be generated (Debian's locales package)";
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0",
                                       .motion_interval = 60ms,
                                       .motion_text = [](std::uint64_t i) { return kReports[i % kReports.size()]; }});
  const std::string port = ports.add(vek.port_path());
  const std::string option_file = (folder_.path() / "each-test.csv").string();
  ASSERT_NO_FATAL_FAILURE(start({port}, {"-m", "--readings", option_file}, locale));
  std::ifstream environment("/proc/" + std::to_string(program().pid()) + "/environ");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(environment), {}).find("LC_ALL=de_DE.UTF-8"),
            std::string::npos);
  const WindowImage settings = wait_for_settings_pane(true, "settings");
  ASSERT_FALSE(HasFailure());

  screen().click(160, find_settings_buttons(settings, true).test_accelerometer->middle());
  ASSERT_TRUE(program().wait_for_line("Readings saved to " + option_file, 15s));
  ASSERT_NO_FATAL_FAILURE(expect_readings_file(file_bytes(option_file)));
  wait_for_the_line_about_the_save();
  const auto offered = screen().wait_for([](const WindowImage& image) {
    return find_settings_buttons(image, true).save_readings.has_value();
  });
  ASSERT_TRUE(offered);
  keep(*offered, "save-readings-offered");

  // Saved where the user types, through the real dialog.
  const std::string chosen = (folder_.path() / "chosen.csv").string();
  const auto dialog = open_dialog();
  ASSERT_TRUE(dialog);
  type_path(chosen);
  wait_gone(*dialog);
  ASSERT_TRUE(program().wait_for_line("Readings saved to " + chosen, 10s));
  EXPECT_EQ(file_bytes(chosen), file_bytes(option_file)) << "the option writes the same bytes as the dialog";
  wait_for_the_line_about_the_save();

  // Cancel: nothing is written.
  const auto files_before = std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator());
  const auto cancelled = open_dialog();
  ASSERT_TRUE(cancelled);
  run_command({"xdotool", "key", "Escape"});
  wait_gone(*cancelled);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), files_before);

  // A folder that cannot be written: no file, and the window says why.
  const std::string read_only = (folder_.path() / "read-only").string();
  fs::create_directories(read_only);
  std::string failure;
  ASSERT_TRUE(program().run_in_namespace("mount -t tmpfs -o ro vek-e2e-read-only '" + read_only + "'", &failure))
      << failure;
  const auto refused = open_dialog();
  ASSERT_TRUE(refused);
  type_path(read_only + "/readings.csv");
  wait_gone(*refused);
  // The system's reason, in the locale's words.
  const std::string not_saved = "Readings not saved to " + read_only + "/readings.csv: ";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  const auto said_why = [&] {
    const Lines lines = program().output_lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(not_saved) && line.size() > not_saved.size();
    });
  };
  while (!said_why() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(said_why()) << describe(program().output_lines());
  const auto said = screen().wait_for([&](const WindowImage& image) {
    return find_settings_buttons(image, true).close &&
           warning_pixels(image, offered->height / 2, find_settings_buttons(settings, true).save->top) > 50;
  });
  ASSERT_TRUE(said) << "no sentence under the chart";
  keep(*said, "not-saved");
  EXPECT_TRUE(fs::is_empty(read_only));

  ASSERT_NO_FATAL_FAILURE(close_with_button(true));
}

// A script that ends the program right after a test (here 100 ms after its stop, inside
// the time the reports on their way have to come in) still finds that test in the file.
TEST_F(Readings, ASignalRightAfterATestLeavesTheTestInTheFile) {
  const std::string file = (folder_.path() / "last.csv").string();
  sim::SimulatedVek* vek = start_with_readings_file(file);
  ASSERT_TRUE(vek);
  const std::size_t heard = vek->received_frames().size();
  screen().click(160, find_settings_buttons(settings_, true).test_accelerometer->middle());
  ASSERT_TRUE(vek->wait_for_frames(heard + 2, 10s)) << "the test's start and stop";
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(::kill(program().pid(), SIGTERM), 0);
  ASSERT_NO_FATAL_FAILURE(expect_ended_by_sigterm());
  ASSERT_TRUE(fs::exists(file)) << describe(program().output_lines());
  expect_readings_file(file_bytes(file));
}

// Closed during a test, and a signal comes once the window has gone, while the program
// still writes the test: the test is in the file, and the status says the program was
// interrupted.
TEST_F(Readings, ClosedDuringATestTheTestIsInTheFileAndALateSignalStillCounts) {
  const std::string file = (folder_.path() / "closed.csv").string();
  sim::SimulatedVek* vek = start_with_readings_file(file);
  ASSERT_TRUE(vek);
  const std::size_t heard = vek->received_frames().size();
  screen().click(160, find_settings_buttons(settings_, true).test_accelerometer->middle());
  ASSERT_TRUE(program().wait_for_line("Received gun motion message...", 10s, 12));
  screen().click(160, find_settings_buttons(settings_, true).close->middle());
  // The stop reaches the VEK once the window's loop has ended: the program is on its way
  // out, waiting for the test's last reports.
  ASSERT_TRUE(vek->wait_for_frames(heard + 2, 10s)) << "the stop on the way out";
  ASSERT_EQ(::kill(program().pid(), SIGTERM), 0);
  ASSERT_NO_FATAL_FAILURE(expect_ended_by_sigterm());
  EXPECT_FALSE(vek->motion_running()) << "stopped on the wire";
  ASSERT_TRUE(fs::exists(file)) << describe(program().output_lines());
  const std::string bytes = file_bytes(file);
  EXPECT_TRUE(bytes.starts_with(std::string(kHeader) + "\r\n")) << bytes;
  EXPECT_GE(std::count(bytes.begin(), bytes.end(), '\n'), 1 + 10) << "the header and the test's reports";
}

}  // namespace
}  // namespace vek::test
