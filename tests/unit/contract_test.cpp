// The values the utility promises its users and the programs it speaks with, each pinned
// here once and literally, beside a few words on where it shows: the page's texts, the page's
// timings and the host's deadlines, the command words, the functions of the page the host
// calls, the form of those calls, the settings record's text forms, the identifiers. Every
// other test names these values (sentence(Sentence::saved), page_timing::saved_for_ms,
// test::settings_json(...)), so a value changed in its one place still fails a test here.
// The frames' bytes are pinned in message_test's table of the worked frames.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "commands/page_calls.hpp"
#include "device/device.hpp"
#include "device/discovery.hpp"
#include "device/settings.hpp"
#include "link/message.hpp"
#include "link/serial_port.hpp"
#include "page/page_timings.hpp"
#include "text/sentences.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;

// The texts are compared through english_sentence, which pins the English wording itself.
// Placeholders are pinned unfilled: "{port}" and "{error}" must stay in the sentence under these
// names, since the rows expect them literally.
TEST(Contract, ThePagesTexts) {
  const struct {
    // Printed when a row fails, to tell the reader where the text appears; it is not compared with
    // anything.
    const char* words;  // where it shows
    Sentence sentence;
    std::string_view text;
  } texts[] = {
      {"an h1 whose two children ... a block with the text \"VEK\"", Sentence::header_product, "VEK"},
      {"a block of class r holding two lines, \"Configuration\" and \"Utility\"", Sentence::header_configuration,
       "Configuration"},
      {"... and \"Utility\"", Sentence::header_utility, "Utility"},
      {"a status line ... with the text \"Searching for VEK...\"", Sentence::searching, "Searching for VEK..."},
      {"a line of class footer with the text \"Connect the VEK ...\"", Sentence::connect_hint,
       "Connect the VEK to your computer using a USB cable.  Make sure the VEK is switched on."},
      {"sets the status line to \"Connecting to \" followed by the port", Sentence::connecting_to,
       "Connecting to {port}"},
      {"sets the status line to \"Reading settings...\"", Sentence::reading_settings, "Reading settings..."},
      {"a row with the label \"Firing mode:\"", Sentence::firing_mode, "Firing mode:"},
      {"value \"0\" with the text \"Fire on press\"", Sentence::fire_on_press, "Fire on press"},
      {"value \"1\" with the text \"Fire on release\"", Sentence::fire_on_release, "Fire on release"},
      {"a line of class saved with the text \"Saved!\"", Sentence::saved, "Saved!"},
      {"the button \"Save\"", Sentence::save, "Save"},
      {"the button \"Test accelerometer\"", Sentence::test_accelerometer, "Test accelerometer"},
      {"the button \"Update firmware\"", Sentence::update_firmware, "Update firmware"},
      {"the button \"Close\"", Sentence::close, "Close"},
      {"one button \"Cancel\"", Sentence::cancel, "Cancel"},
      {"sets the error line to \"Error writing firmware: \" followed by err", Sentence::firmware_error,
       "Error writing firmware: {error}"},
  };
  for (const auto& text : texts) EXPECT_EQ(english_sentence(text.sentence), text.text) << text.words;
}

TEST(Contract, ThePagesTimingsAndTheHostsDeadlines) {
  const struct {
    const char* words;
    std::chrono::milliseconds value;
    std::chrono::milliseconds specified;
  } timings[] = {
      {"the page asks again 500 ms after each answer", std::chrono::milliseconds(page_timing::search_again_ms), 500ms},
      {"500 ms after a port arrives, the page sends \"connect:\"", std::chrono::milliseconds(page_timing::connect_after_ms),
       500ms},
      {"500 ms later the page sends \"readsettings\"", std::chrono::milliseconds(page_timing::read_after_ms), 500ms},
      {"1000 ms later shows Save and hides \"Saved!\" again", std::chrono::milliseconds(page_timing::saved_for_ms),
       1000ms},
      {"\"test_accel_stop\" 2000 ms later", std::chrono::milliseconds(page_timing::test_for_ms), 2000ms},
      {"1 second for identification, version and settings: the version request", kIdentificationTimeout, 1s},
      {"1 second for identification, version and settings: the settings' read and write", kReplyTimeout, 1s},
      {"10 seconds for each firmware message", kFirmwareReplyTimeout, 10s},
      {"pause before opening a candidate: 250 ms", kPauseBeforeOpen, 250ms},
      {"pause after the stop request: 1 s", kPauseAfterStop, 1s},
      {"read time-out: 100 ms in total per read", kPortReadTimeout, 100ms},
  };
  for (const auto& timing : timings) EXPECT_EQ(timing.value, timing.specified) << timing.words;
}

TEST(Contract, TheCommandWords) {
  struct Word {
    std::string_view word;
    bool argument_required;
    bool operator==(const Word&) const = default;
  };
  // The command table: the ten words, save_readings of this program's own, and the
  // browser's choose_port.
  const std::vector<Word> specified{
      {"discover", false},       {"connect", true},        {"readsettings", false},
      {"writesettings", true},   {"test_accel", false},    {"test_accel_stop", false},
      {"firmware_start_update", false}, {"firmware_next", false}, {"firmware_end", false},
      {"close", false},          {"save_readings", false}, {"choose_port", false},
  };
#define NO_ARGUMENT false
#define ARGUMENT(what) true
  const std::vector<Word> tabled{
#define PAGE_COMMAND(word, argument) {#word, argument},
#include "page/page_commands.def"
#undef PAGE_COMMAND
  };
#undef NO_ARGUMENT
#undef ARGUMENT
  ASSERT_EQ(tabled.size(), specified.size());
  for (std::size_t i = 0; i < specified.size(); ++i) {
    EXPECT_EQ(tabled[i].word, specified[i].word);
    EXPECT_EQ(tabled[i].argument_required, specified[i].argument_required) << specified[i].word;
  }
}

TEST(Contract, TheFunctionsOfThePageThatTheHostCallsAndTheCallsForm) {
  const std::vector<std::string_view> specified{
      "discovered",        "enable_gun_motion_test", "connected",         "settings",       "version",
      "settings_unanswered", "settings_unreadable",  "settings_result",   "firmware_progress", "firmware_error",
      "gun_motion",        "enable_firmware_update", "readings_saved",    "device_gone",    "port_problem",
      "offer_port_choice",
  };
  const auto called = page::host_calls();
  EXPECT_EQ(std::vector<std::string_view>(called.begin(), called.end()), specified);

  const struct {
    const char* words;
    std::string call;
    std::string_view form;
  } forms[] = {
      {"vek.discovered with ... \"-\" when none was found", page::discovered("-"), R"(vek.discovered("-"))"},
      {"vek.enable_gun_motion_test with motion_test written as true or false", page::enable_gun_motion_test(false),
       "vek.enable_gun_motion_test(false)"},
      {"the settings call reads vek.settings(\"{\\\"firing_mode\\\":1,...}\")",
       page::settings(VekSettings{1, 0, ""}.to_json()), R"(vek.settings("{\"firing_mode\":1,\"wifi_mode\":0,\"name\":\"\"}"))"},
      {"for example vek.firmware_progress(1024, 1025, null)", page::firmware_progress(1024, 1025, nullptr),
       "vek.firmware_progress(1024, 1025, null)"},
      {"always the fixed call \"vek.firmware_error('not_available')\"", page::firmware_error("not_available"),
       "vek.firmware_error('not_available')"},
      {"vek.settings_result ... written as the word true or false", page::settings_result(true),
       "vek.settings_result(true)"},
  };
  for (const auto& form : forms) EXPECT_EQ(form.call, form.form) << form.words;
}

// One record has two text forms: compact JSON without spaces, which the settings call above
// carries, and a spaced form that starts with the type's name. Both are compared as whole strings,
// so the order of the fields is pinned too.
TEST(Contract, TheSettingsRecordsTextForms) {
  // The two modes have different values on purpose of the check: with 1 and 0, an exchange of the
  // two fields would show in both texts.
  const VekSettings read{1, 0, ""};
  EXPECT_EQ(read.to_json(), R"({"firing_mode":1,"wifi_mode":0,"name":""})")
      << "becomes exactly {\"firing_mode\":1,\"wifi_mode\":0,\"name\":\"\"}";
  EXPECT_EQ(read.to_string(), R"(VekSettings { firing_mode: 1, wifi_mode: 0, name: "" })")
      << "Example: VekSettings { firing_mode: 1, wifi_mode: 0, name: \"\" }";
}

// These numbers are compared with literals because a test that uses only the names would still
// pass after a value changed.
TEST(Contract, TheIdentifiersAndTheUsbIdentity) {
  const struct {
    const char* name;
    // One type wide enough for every row: ID_STOP_WORKER, 0x8000, and the two USB numbers do not
    // fit in a byte, though the other identifiers do.
    std::uint32_t value, specified;
  } identifiers[] = {
      {"ID_GET_VERSION", ID_GET_VERSION, 0x01},       {"ID_GUN_MOTION", ID_GUN_MOTION, 0x41},
      {"ID_FIRMWARE_BEGIN", ID_FIRMWARE_BEGIN, 0x42}, {"ID_FIRMWARE_END", ID_FIRMWARE_END, 0x43},
      {"ID_FIRMWARE_DATA", ID_FIRMWARE_DATA, 0x45},   {"ID_GET_SETTINGS", ID_GET_SETTINGS, 0x48},
      {"ID_SET_SETTINGS", ID_SET_SETTINGS, 0x49},     {"ID_STOP_WORKER", ID_STOP_WORKER, 0x8000},
      {"USB_VENDOR_ID", USB_VENDOR_ID, 0x10C4},       {"USB_PRODUCT_ID", USB_PRODUCT_ID, 0xEA60},
  };
  // A failure prints the values in decimal, so 0x41 shows as 65; the name tells which row it was.
  for (const auto& identifier : identifiers) EXPECT_EQ(identifier.value, identifier.specified) << identifier.name;
}

}  // namespace
}  // namespace vek
