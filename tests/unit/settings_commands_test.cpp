// The settings commands when no device is connected, or the page's text is not a record.
#include <gtest/gtest.h>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "support/recording_page_link.hpp"
#include "support/output_capture.hpp"
#include "support/settings_json.hpp"

namespace vek {
namespace {

// A read with nothing connected (the port did not open at "connect:") would leave the page
// waiting for settings that nothing can read: it goes back to searching instead.
TEST(SettingsCommandsWithoutDevice, ReadSendsThePageBackToSearchingAndWriteFails) {
  AppState state;
  test::RecordingPageLink window;
  test::OutputCapture output(DiagnosticStream::output);
  handle_command(window, state, "readsettings");
  handle_command(window, state, "readsettings:x");
  handle_command(window, state, test::writesettings_command(1, 0));
  EXPECT_EQ(output.text(), "");
  EXPECT_EQ(window.scripts,
            (std::vector<std::string>{"vek.device_gone()", "vek.device_gone()", "vek.settings_result(false)"}));
}

TEST(SettingsCommandsWithoutDevice, RejectedJsonIsDroppedWithoutAnswer) {
  AppState state;
  test::RecordingPageLink window;
  for (const char* command : {"writesettings:", R"(writesettings:{"firing_mode":256,"wifi_mode":0,"name":""})",
                              R"(writesettings:[1,0])", "writesettings:null"}) {
    handle_command(window, state, command);
  }
  EXPECT_TRUE(window.scripts.empty());
}

}  // namespace
}  // namespace vek
