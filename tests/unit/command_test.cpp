/*
 * Checks how text from outside becomes a request, first for the page's commands and then for the
 * program's command line. A command is split into a word and an optional argument, and
 * handle_command acts on it, with a RecordingPageLink in the window's place to record close calls,
 * scripts and a stop. The command line goes through read_program_arguments, which gives either the
 * parsed request or an error carrying a sentence for the user. The last test holds the usage, help
 * and version texts to their wording and width.
 */
#include "commands/command.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "cli/program_arguments.hpp"
#include "cli/terminal_answers.hpp"
#include "device/port_advice.hpp"
#include "support/recording_page_link.hpp"
#include "text/sentences.hpp"

namespace vek {
namespace {

// An absent argument and an empty one are different results: "connect" gives nullopt, while
// "connect:" gives an empty string. Only the first colon divides, so the colons inside the JSON of
// writesettings stay in its argument.
TEST(SplitCommand, SplitsAtTheFirstColonOnly) {
  const struct {
    std::string_view text, word;
    std::optional<std::string_view> argument;
  } cases[] = {
      {"discover", "discover", std::nullopt},
      {"connect:", "connect", ""},
      {"connect:/dev/ttyUSB0", "connect", "/dev/ttyUSB0"},
      {R"(writesettings:{"a":1,"b":{"c":2}})", "writesettings", R"({"a":1,"b":{"c":2}})"},
      {"", "", std::nullopt},
      {":x", "", "x"},
  };
  for (const auto& c : cases) {
    const CommandText split = split_command(c.text);
    EXPECT_EQ(split.word, c.word) << c.text;
    EXPECT_EQ(split.argument, c.argument) << c.text;
  }
}

// The argument is ignored rather than refused, so "close:later" counts as the second close call.
TEST(HandleCommand, CloseClosesTheWindowWhateverItsArgument) {
  AppState state;
  test::RecordingPageLink window;
  handle_command(window, state, "close");
  handle_command(window, state, "close:later");
  EXPECT_EQ(window.close_calls, 2);
  EXPECT_TRUE(window.scripts.empty());
}

// Without a colon there is no argument at all, so the command ends before it calls the page or
// fills the device slot.
TEST(HandleCommand, RequiredArgumentMissingDoesNothing) {
  AppState state;
  test::RecordingPageLink window;
  handle_command(window, state, "connect");
  handle_command(window, state, "writesettings");
  EXPECT_TRUE(window.scripts.empty());
  EXPECT_FALSE(state.device);
}

// Words match exactly: a capital letter, a space on either side or an empty text makes a word
// unknown, and an argument after the colon does not change that.
TEST(HandleCommandDeathTest, UnknownWordStopsWithNotImplemented) {
  for (const char* text : {"Discover", " close", "close ", "", "reboot:now", "CLOSE"}) {
    // EXPECT_EXIT runs the block in a child process, so the exit does not end the test program. If
    // handle_command set no stop, the block would run to its end without exiting and the check
    // would fail. The pattern is matched against what the child writes to standard error.
    EXPECT_EXIT(
        {
          AppState state;
          test::RecordingPageLink window;
          handle_command(window, state, text);
          // The window hands its stop to the entry, which ends the program with it.
          if (window.stopped_with) stop_program(stop_message(*window.stopped_with));
        },
        testing::ExitedWithCode(101), "^not implemented\n$")
        << '"' << text << '"';
  }
}

// The command line read once, as getopt_long reads it: exact names only, and
// "--readings" and "--port" take the next argument as their value whatever it starts with.
TEST(ProgramArguments, EachArgumentIsReadAsTheConventionsHaveIt) {
  using Args = std::vector<const char*>;
  using Request = ProgramRequest;
  // Each row gives the arguments and the expected outcome. The error and port default to nullopt,
  // so rows that concern neither leave them out.
  const struct {
    Args args;
    Request request;
    bool motion;
    // An empty name never appears as a result here, because it counts as a missing one. That is
    // judged on the last value given: an empty "--port" followed by "--port /dev/ttyUSB0" is
    // accepted.
    std::optional<std::string> file;
    std::optional<Sentence> error = std::nullopt;
    std::optional<std::string> port = std::nullopt;
  } cases[] = {
      {{"vek-config"}, Request::run, false, std::nullopt},
      {{}, Request::run, false, std::nullopt},
      // The motion switch: exact elements, the program's own name among them.
      {{"vek-config", "-m"}, Request::run, true, std::nullopt},
      {{"vek-config", "x", "--motion", "y"}, Request::run, true, std::nullopt},
      {{"-m"}, Request::run, true, std::nullopt},
      {{"vek-config", "-M", "--MOTION", "-m1", "--motion=1", "-mm", " -m"}, Request::run, false, std::nullopt},
      // Help and version, after the program's name only.
      {{"vek-config", "--help"}, Request::help, false, std::nullopt},
      {{"vek-config", "-h"}, Request::help, false, std::nullopt},
      {{"vek-config", "-m", "--version"}, Request::version, true, std::nullopt},
      {{"vek-config", "--version", "-h"}, Request::help, false, std::nullopt},
      {{"--help"}, Request::run, false, std::nullopt},
      {{"vek-config", "--HELP", "-help", "--version=1", "-v", "help"}, Request::run, false, std::nullopt},
      // The readings file: the next argument, whatever it starts with, and nothing else.
      {{"vek-config", "-m", "--readings", "out.csv"}, Request::run, true, "out.csv"},
      {{"vek-config", "--readings=my readings.csv", "-m"}, Request::run, true, "my readings.csv"},
      {{"vek-config", "--readings", "-m"}, Request::run, false, "-m"},
      {{"vek-config", "--readings", "--help"}, Request::run, false, "--help"},
      {{"vek-config", "--readings", "a.csv", "--readings", "b.csv"}, Request::run, false, "b.csv"},
      {{"--readings", "x"}, Request::run, false, std::nullopt},  // the program's own name is no option
      {{"vek-config", "--readingsx", "y"}, Request::run, false, std::nullopt},
      // No file: an error, unless the help or the version was asked for.
      {{"vek-config", "-m", "--readings"}, Request::run, true, std::nullopt, Sentence::readings_needs_file},
      {{"vek-config", "--readings", ""}, Request::run, false, std::nullopt, Sentence::readings_needs_file},
      {{"vek-config", "--readings="}, Request::run, false, std::nullopt, Sentence::readings_needs_file},
      {{"vek-config", "--help", "--readings"}, Request::help, false, std::nullopt},
      // The port to ask, the same way; a by-id name is a name like any other.
      {{"vek-config", "--port", "/dev/ttyUSB3"}, Request::run, false, std::nullopt, std::nullopt, "/dev/ttyUSB3"},
      {{"vek-config", "--port=/dev/serial/by-id/usb-Silicon_Labs-if00-port0", "-m", "--readings", "r.csv"},
       Request::run, true, "r.csv", std::nullopt, "/dev/serial/by-id/usb-Silicon_Labs-if00-port0"},
      {{"vek-config", "--port", "-m"}, Request::run, false, std::nullopt, std::nullopt, "-m"},
      {{"vek-config", "--port", "a", "--port", "b"}, Request::run, false, std::nullopt, std::nullopt, "b"},
      {{"vek-config", "--port"}, Request::run, false, std::nullopt, Sentence::port_needs_name},
      {{"vek-config", "--port="}, Request::run, false, std::nullopt, Sentence::port_needs_name},
      {{"vek-config", "--port", "", "--port", "/dev/ttyUSB0"}, Request::run, false, std::nullopt, std::nullopt,
       "/dev/ttyUSB0"},
      {{"vek-config", "--version", "--port"}, Request::version, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto read = read_program_arguments(c.args);
    // Success or failure must agree with the row before either side of the result is used below; a
    // mismatch ends the whole test, so later rows are not run.
    ASSERT_EQ(!read, c.error.has_value());
    if (!read) {
      // A failed read holds no request to compare, so the row ends after its message.
      EXPECT_EQ(read.error().message(), sentence(*c.error));
      continue;
    }
    EXPECT_EQ(read->request, c.request);
    EXPECT_EQ(read->motion_test, c.motion);
    EXPECT_EQ(read->readings_file, c.file);
    EXPECT_EQ(read->port, c.port);
  }
}

// The usage text is pinned letter by letter, while the help is searched for the parts it must
// contain, so its other wording can change freely.
TEST(ProgramArguments, TheHelpBeginsWithTheUsageAndNamesEveryOption) {
  EXPECT_EQ(usage_text(),
            "Usage: vek-config [-m | --motion] [--readings FILE] [--port PORT]\n       vek-config --help | --version\n");
  const std::string help = help_text("uucp");
  EXPECT_TRUE(help.starts_with(usage_text() + "\n"));
  // The last entry is built from the sentence itself, in quotation marks, so the help has to
  // follow when that sentence is reworded.
  for (const std::string& option : std::vector<std::string>{"--motion", "--readings", "--port", "/dev/serial/by-id/",
                                                            "--help", "--version",
                                                            "standard output",
                                                            "\"" + sentence(Sentence::save_readings) + "\""}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // The port advice, wrapped to the terminal's width.
  const auto words = [](const std::string& text) {
    // Reduces a text to its words with one space after each: "a\n  b" becomes "a b ". The wrapped
    // advice in the help then compares equal to the unwrapped advice, wherever the lines break.
    std::istringstream in(text);
    std::string joined;
    for (std::string word; in >> word;) joined += word + " ";
    return joined;
  };
  EXPECT_NE(words(help).find(words(port_advice_for_help("uucp"))), std::string::npos) << help;
  std::istringstream lines(help);
  // getline drops the newline, so a line of exactly 80 bytes still passes.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // The version is taken from a macro, so a new version needs no change here.
  EXPECT_EQ(version_text(), "vek-config " + std::string(VEK_TEST_PROJECT_VERSION) + "\n");
}

}  // namespace
}  // namespace vek
