#include "commands/command.hpp"

#include <gtest/gtest.h>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/program_arguments.hpp"
#include "support/recording_window.hpp"

namespace vek {
namespace {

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

TEST(HandleCommand, CloseClosesTheWindowWhateverItsArgument) {
  AppState state;
  test::RecordingWindow window;
  handle_command(window, state, "close");
  handle_command(window, state, "close:later");
  EXPECT_EQ(window.close_calls, 2);
  EXPECT_TRUE(window.scripts.empty());
}

TEST(HandleCommand, RequiredArgumentMissingDoesNothing) {
  AppState state;
  test::RecordingWindow window;
  handle_command(window, state, "connect");
  handle_command(window, state, "writesettings");
  EXPECT_TRUE(window.scripts.empty());
  EXPECT_FALSE(state.device);
}

TEST(HandleCommandDeathTest, UnknownWordStopsWithNotImplemented) {
  for (const char* text : {"Discover", " close", "close ", "", "reboot:now", "CLOSE"}) {
    EXPECT_EXIT(
        {
          AppState state;
          test::RecordingWindow window;
          handle_command(window, state, text);
          // The window hands its stop to the entry, which ends the program with it.
          if (window.stopped_with) stop_program(stop_message(*window.stopped_with));
        },
        testing::ExitedWithCode(101), "^not implemented\n$")
        << '"' << text << '"';
  }
}

TEST(MotionSwitch, OnlyExactElementsCount) {
  using Args = std::vector<const char*>;
  const struct {
    Args args;
    bool motion;
  } cases[] = {
      {{"vek-config"}, false},
      {{"vek-config", "-m"}, true},
      {{"vek-config", "x", "--motion", "y"}, true},
      {{"-m"}, true},  // the program's own name is scanned too
      {{"vek-config", "-M"}, false},
      {{"vek-config", "--MOTION"}, false},
      {{"vek-config", "-m1"}, false},
      {{"vek-config", "--motion=1"}, false},
      {{"vek-config", "-mm", " -m"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(motion_switch_given(c.args), c.motion) << testing::PrintToString(c.args);
  }
}

TEST(ProgramRequest, HelpAndVersionOnlyForTheirExactNamesAfterTheProgramsOwn) {
  using Args = std::vector<const char*>;
  const struct {
    Args args;
    ProgramRequest request;
  } cases[] = {
      {{"vek-config"}, ProgramRequest::run},
      {{"vek-config", "--help"}, ProgramRequest::help},
      {{"vek-config", "-h"}, ProgramRequest::help},
      {{"vek-config", "-m", "--version"}, ProgramRequest::version},
      {{"vek-config", "--version", "-h"}, ProgramRequest::help},
      {{"--help"}, ProgramRequest::run},  // the program's own name is not an option
      {{}, ProgramRequest::run},
      {{"vek-config", "--HELP", "-help", "--version=1", "-v", "help"}, ProgramRequest::run},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program_request(c.args), c.request) << testing::PrintToString(c.args);
  }
  EXPECT_TRUE(help_text().starts_with("Usage: vek-config [-m | --motion] [--readings FILE]\n"));
  for (const char* option :
       {"--motion", "--readings", "--help", "--version", "standard output", "dialout", "another program"}) {
    EXPECT_NE(help_text().find(option), std::string::npos) << option;
  }
  EXPECT_EQ(version_text(), "vek-config " + std::string(VEK_TEST_PROJECT_VERSION) + "\n");
}

TEST(ProgramRequest, TheReadingsOptionNamesItsFileOrIsAnError) {
  const struct {
    std::vector<const char*> args;
    std::optional<std::string> file;
    bool error;
  } cases[] = {
      {{"vek-config", "-m"}, std::nullopt, false},
      {{"vek-config", "-m", "--readings", "out.csv"}, "out.csv", false},
      {{"vek-config", "--readings=my readings.csv", "-m"}, "my readings.csv", false},
      {{"vek-config", "--readings"}, std::nullopt, true},
      {{"vek-config", "--readings", ""}, std::nullopt, true},
      {{"vek-config", "--readings="}, std::nullopt, true},
      {{"--readings", "x"}, std::nullopt, false},  // the program's own name is not an option
      {{"vek-config", "--readingsx", "y"}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto file = readings_file_option(c.args);
    ASSERT_EQ(!file, c.error) << testing::PrintToString(c.args);
    if (file) {
      EXPECT_EQ(*file, c.file) << testing::PrintToString(c.args);
    }
  }
}

}  // namespace
}  // namespace vek
