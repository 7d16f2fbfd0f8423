// The vek-config binary as a user starts it, seen from the X server like a window manager.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iostream>

#include <gtest/gtest.h>

#include "cli/terminal_answers.hpp"
#include "support/child_process.hpp"
#include "support/locales.hpp"
#include "support/process_tree.hpp"
#include "support/x11_client.hpp"
#include "text/sentences.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = 30s;  // generous: the machine is shared
// Captured pixels are compared with these values exactly, with no tolerance, so a change of the
// page's colours has to be made here too.
constexpr Rgb kPane{0x44, 0x44, 0x44}, kBody{0x33, 0x33, 0x33}, kRed{0xFF, 0, 0};

// False for a child that is still running (an empty status), for one ended by a signal, and for
// any other exit code. WIFEXITED comes first because WEXITSTATUS means something only after a
// normal exit.
bool exited_with(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Waits until the page has been painted (the searching pane's colour in its corner).
bool wait_for_page(X11Client& x11, unsigned long window) {
  // The limit counts from this call, not from the launch: a test that first waits for the window
  // may spend up to 30 seconds on each of the two waits.
  const auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline) {
    const WindowImage image = x11.capture(window);
    // The size is tested before the pixel, so the corner is read only from an image of the full
    // 320 by 480. A window at twice the scale never passes here, and waiting for it would use up
    // the whole limit.
    if (image.width == 320 && image.height == 480 && image.at(5, 100) == kPane) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// All three channels must be above 0x90. Pane grey (0x44) and header grey (0x33) fail on each, and
// the red line fails on green and blue, so what counts is light text and not the backgrounds.
bool is_light(Rgb pixel) { return pixel.r > 0x90 && pixel.g > 0x90 && pixel.b > 0x90; }

// Counts over the full width in the rows from top up to, but not including, bottom: 250 to 285 on
// a 320 pixel wide image looks at 35 rows, or 11200 pixels.
int light_pixels(const WindowImage& image, int top, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < image.width; ++x) count += is_light(image.at(x, y));
  }
  return count;
}

TEST(Program, OpensItsTitledFixedSizeWindowCentredOnTheScreen) {
  X11Client x11;
  const auto started = Clock::now();
  ChildProcess program(VEK_CONFIG_BINARY, {});
  const auto window = x11.wait_for_window(program.pid(), kStartLimit);
  ASSERT_TRUE(window) << program.standard_error();
  const auto shown = Clock::now();
  ASSERT_TRUE(wait_for_page(x11, *window));
  const auto painted = Clock::now();
  // The times are only printed, not checked, since they depend on the machine's load. The second
  // one includes up to one 20 ms pause between the captures in wait_for_page.
  std::cout << "launch to window shown: " << std::chrono::duration_cast<std::chrono::milliseconds>(shown - started).count()
            << " ms, to page painted: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(painted - started).count() << " ms\n";

  EXPECT_EQ(x11.title(*window), "Veltrix VEK Configuration Utility");
  const WindowGeometry geometry = x11.geometry(*window);
  EXPECT_EQ(geometry.width, 320);
  EXPECT_EQ(geometry.height, 480);
  // One pixel of leeway covers rounding: on a screen 1365 pixels wide the free space is 1045, and
  // the integer division gives 522 where the exact middle is 522.5.
  EXPECT_NEAR(geometry.x, (x11.screen_width() - 320) / 2, 1);
  EXPECT_NEAR(geometry.y, (x11.screen_height() - 480) / 2, 1);
  // Not resizable: the window manager is told the only size allowed.
  const SizeLimits limits = x11.size_limits(*window);
  EXPECT_EQ(limits.minimum, (std::pair{320, 480}));
  EXPECT_EQ(limits.maximum, (std::pair{320, 480}));

  // Closing is asked for through the X server, as a window manager does it, and the program then
  // has ten seconds to end by itself with status 0.
  x11.request_close(*window);
  const auto status = program.wait(10s);
  EXPECT_TRUE(exited_with(status, 0)) << (status ? describe_status(*status) : "still running");
}

TEST(Program, SizesItsWindowInLogicalPixelsForTheScreensResolution) {
  // At twice the usual resolution (192 dots per inch) the same window takes 640 by 960 pixels.
  X11Client x11;
  ChildOptions options;
  options.environment = {"GDK_SCALE=2"};
  ChildProcess program(VEK_CONFIG_BINARY, options);
  const auto window = x11.wait_for_window(program.pid(), kStartLimit);
  ASSERT_TRUE(window) << program.standard_error();
  // Only the geometry is checked here. wait_for_page is left out because it accepts nothing but a
  // 320 by 480 image.
  const WindowGeometry geometry = x11.geometry(*window);
  EXPECT_EQ(geometry.width, 640);
  EXPECT_EQ(geometry.height, 960);
  x11.request_close(*window);
  EXPECT_TRUE(exited_with(program.wait(10s), 0));
}

TEST(Program, ShowsTheSearchingPane) {
  X11Client x11;
  ChildProcess program(VEK_CONFIG_BINARY, {});
  const auto window = x11.wait_for_window(program.pid(), kStartLimit);
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_page(x11, *window));
  std::this_thread::sleep_for(300ms);  // the text is in the same frame, but let fonts settle
  const WindowImage image = x11.capture(*window);
  // The picture is saved before the pixels are checked, so a failed check below leaves an image to
  // look at.
  const std::string path = std::string(VEK_TEST_ARTIFACTS) + "/program-searching-pane.png";
  EXPECT_TRUE(save_png(image, path)) << path;

  EXPECT_EQ(image.at(316, 4), kBody);   // header background beside the title
  EXPECT_EQ(image.at(160, 50), kRed);   // the line between header and pane
  EXPECT_EQ(image.at(5, 100), kPane);
  EXPECT_EQ(image.at(314, 400), kPane);
  // The light pixel counts are lower bounds, not exact numbers, because the fonts and their
  // smoothing differ between machines. These rows end above the red line at row 50.
  EXPECT_GT(light_pixels(image, 5, 45), 200) << "the title \"VEK Configuration Utility\"";
  EXPECT_GT(light_pixels(image, 250, 285), 100) << "the searching status line in the middle";
  EXPECT_GT(light_pixels(image, 430, 475), 200) << "the footer";
  // The rows begin below the red line and end before the status line's band at 250. Here the count
  // must be exactly zero, so a single light pixel fails the test.
  EXPECT_EQ(light_pixels(image, 55, 245), 0) << "nothing else on the pane";
  int button_border = 0;
  // Searches the whole image for one exact dark red, the colour of the buttons' borders, so a
  // button is noticed wherever it is drawn.
  for (const Rgb& pixel : image.pixels) button_border += pixel == Rgb{0x88, 0, 0};
  EXPECT_EQ(button_border, 0) << "no settings buttons while searching";

  x11.request_close(*window);
  EXPECT_TRUE(exited_with(program.wait(10s), 0));
}

// The parameter says what the child gets as its standard output. Each kind becomes a test of its
// own, named by the function passed to INSTANTIATE_TEST_SUITE_P.
class ProgramOutput : public testing::TestWithParam<StandardOutput> {};

TEST_P(ProgramOutput, KeepsWorkingAndClosesWithStatusZero) {
  X11Client x11;
  ChildOptions options;
  options.standard_output = GetParam();
  options.output_file = std::string(VEK_TEST_ARTIFACTS) + "/program-stdout.txt";
  ChildProcess program(VEK_CONFIG_BINARY, options);
  const auto window = x11.wait_for_window(program.pid(), kStartLimit);
  ASSERT_TRUE(window) << program.standard_error();
  ASSERT_TRUE(wait_for_page(x11, *window));
  // A few rounds of the page's search, whose diagnostic lines meet the odd output.
  std::this_thread::sleep_for(1500ms);
  // A wait of 0 ms only asks: an empty answer means the program is still running. Without this
  // check, a program that ended early with status 0 could be taken for one that closed when asked.
  ASSERT_FALSE(program.wait(0ms)) << "ended before being closed";
  x11.request_close(*window);
  const auto status = program.wait(10s);
  EXPECT_TRUE(exited_with(status, 0)) << (status ? describe_status(*status) : "still running") << "\n"
                                      << program.standard_error();
}

INSTANTIATE_TEST_SUITE_P(StandardOutputs, ProgramOutput,
                         testing::Values(StandardOutput::kInherited, StandardOutput::kFile, StandardOutput::kClosed,
                                         StandardOutput::kDeadPipe),
                         [](const auto& info) {
                           switch (info.param) {
                             case StandardOutput::kInherited: return std::string("Inherited");
                             case StandardOutput::kFile: return std::string("File");
                             case StandardOutput::kClosed: return std::string("Closed");
                             case StandardOutput::kDeadPipe: return std::string("DeadPipe");
                             case StandardOutput::kPipe: return std::string("Pipe");
                           }
                           // Reached only by a value that has no case above. The names given must
                           // differ from each other, as GoogleTest refuses duplicate test names.
                           return std::string("Unknown");
                         });

TEST(Program, WithoutADisplayStopsWithTheUnwrapMessage) {
  ChildOptions options;
  options.without_display = true;
  options.environment = {"SUDO_USER"};  // however the suite itself was started
  ChildProcess program(VEK_CONFIG_BINARY, options);
  const auto status = program.wait(kStartLimit);
  ASSERT_TRUE(status) << "still running";
  ASSERT_TRUE(WIFEXITED(*status)) << describe_status(*status);  // a stop, not a crash
  EXPECT_NE(WEXITSTATUS(*status), 0);
  // The whole of standard error is compared, so one additional line, such as a toolkit warning,
  // fails the test too.
  EXPECT_EQ(program.standard_error(), "called `Result::unwrap()` on an `Err` value: cannot open display: DISPLAY is not set\n");
}

TEST(Program, AnswersHelpAndVersionOnTheTerminalWithNoDisplay) {
  const std::string output = std::string(VEK_TEST_ARTIFACTS) + "/program-answer.txt";
  const struct {
    std::vector<std::string> arguments;
    // Only the start of the answer is compared, so the help's list of options can change without
    // touching this test.
    std::string begins;
  } cases[] = {
      {{"--help"}, "Usage: vek-config [-m | --motion] [--readings FILE] [--port PORT]\n"},
      {{"-m", "-h"}, "Usage: vek-config [-m | --motion] [--readings FILE] [--port PORT]\n"},
      {{"--version"}, "vek-config " + std::string(VEK_TEST_PROJECT_VERSION) + "\n"},
  };
  for (const auto& c : cases) {
    ChildOptions options;
    options.without_display = true;
    options.arguments = c.arguments;
    options.standard_output = StandardOutput::kFile;
    options.output_file = output;
    ChildProcess program(VEK_CONFIG_BINARY, options);
    // The file is read only after the child has ended; before that the answer could be incomplete.
    // The next case then uses the same path again.
    EXPECT_TRUE(exited_with(program.wait(kStartLimit), 0)) << c.arguments.front();
    std::ifstream file(output);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function called text.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(text.starts_with(c.begins)) << text;
    EXPECT_EQ(program.standard_error(), "");
  }
}

// A command line it cannot follow: what is wrong and the usage, on standard error, and
// status 2, before anything needs a display.
TEST(Program, AReadingsOptionWithoutItsFileIsAnErrorWithTheUsage) {
  ChildOptions options;
  options.without_display = true;
  // --readings comes last, so no argument is left to be its file name. The -m before it is valid
  // and must not hide the error.
  options.arguments = {"-m", "--readings"};
  ChildProcess program(VEK_CONFIG_BINARY, options);
  EXPECT_TRUE(exited_with(program.wait(kStartLimit), 2));
  // The expected text is built in this process, so the child has to speak the same language as the
  // test for the two to match.
  EXPECT_EQ(program.standard_error(),
            "vek-config: " + sentence(Sentence::readings_needs_file) + "\n" + usage_text());
}

// In the user's language: the help, and what is said on standard error; the Parts' fixed
// forms (the window's title, the diagnostics on standard output) stay as they are.
TEST(Program, SpeaksTheUsersLanguageOnTheTerminal) {
  // A machine that cannot generate the locale fails the test instead of skipping it.
  const auto german = generated_locale("de_DE");
  ASSERT_TRUE(german) << "no German locale could be generated";
  const std::string output = std::string(VEK_TEST_ARTIFACTS) + "/program-help-de.txt";
  ChildOptions help;
  help.without_display = true;
  help.arguments = {"--help"};
  help.standard_output = StandardOutput::kFile;
  help.output_file = output;
  // LC_ALL and LANGUAGE are named because both outrank LANG when messages are looked up: a value
  // from the suite's own surroundings could otherwise decide the language.
  help.environment = {"LOCPATH=" + test_locales_folder(), "LANG=" + *german, "LC_ALL", "LANGUAGE"};
  ChildProcess asked(VEK_CONFIG_BINARY, help);
  EXPECT_TRUE(exited_with(asked.wait(kStartLimit), 0));
  std::ifstream file(output);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The German is written out instead of taken from usage_text(), so a lost translation cannot
  // make both sides fall back to English and still agree.
  EXPECT_TRUE(text.starts_with("Aufruf: vek-config [-m | --motion] [--readings DATEI] [--port PORT]\n")) << text;

  // The copy keeps the German environment and the missing display; only the arguments and the
  // standard output change.
  ChildOptions wrong = help;
  wrong.arguments = {"--readings"};
  wrong.standard_output = StandardOutput::kInherited;
  ChildProcess refused(VEK_CONFIG_BINARY, wrong);
  EXPECT_TRUE(exited_with(refused.wait(kStartLimit), 2));
  EXPECT_TRUE(refused.standard_error().starts_with(
      "vek-config: --readings braucht den Namen der Datei, in die die Messwerte geschrieben werden\nAufruf:"))
      << refused.standard_error();
}

// The page's web processes that the program started (their name is cut to 15 characters).
std::vector<pid_t> web_processes_of(pid_t program) {
  std::vector<pid_t> found;
  for (const ProcessSample& process : sample_process_tree(program)) {
    // The full name, WebKitWebProcess, has 16 characters, one more than the system keeps, so a
    // comparison with it would find nothing.
    if (process.name.starts_with("WebKitWebProces")) found.push_back(process.pid);
  }
  return found;
}

TEST(Program, ADeadWebProcessEndsTheProgramWithAMessage) {
  X11Client x11;
  ChildProcess program(VEK_CONFIG_BINARY, {});
  const auto window = x11.wait_for_window(program.pid(), kStartLimit);
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_page(x11, *window));
  const auto web = web_processes_of(program.pid());
  // Exactly one is required before front() is used, which on an empty list would be undefined
  // behaviour.
  ASSERT_EQ(web.size(), 1u);
  ::kill(web.front(), SIGKILL);
  // No close is requested here: the program has to notice the loss of its web process and end by
  // itself.
  const auto status = program.wait(kStartLimit);
  ASSERT_TRUE(status) << "a window without its page kept running";
  ASSERT_TRUE(WIFEXITED(*status)) << describe_status(*status);
  EXPECT_NE(WEXITSTATUS(*status), 0);
  // The message is searched for within standard error, as other lines may stand around it.
  EXPECT_NE(program.standard_error().find("the page's web process crashed"), std::string::npos)
      << program.standard_error();
}

}  // namespace
}  // namespace vek::test
