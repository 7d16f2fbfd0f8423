// The firmware commands as the page sends them, with a display-less window, real image
// files in a temporary working directory and hand-made device channels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "support/firmware_images.hpp"
#include "support/firmware_page_pacer.hpp"
#include "support/hand_made_device_link.hpp"
#include "support/output_capture.hpp"
#include "support/recording_page_link.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

namespace fs = std::filesystem;
using Progress = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using Strings = std::vector<std::string>;

TEST(FirmwareCommands, WithoutAnImageToSendThePageHearsWhyAndTheDeviceNothing) {
  const struct {
    const char* what;
    void (*prepare)();
    const char* call;
    const char* output = "";  // a found image's path is said even when it cannot be sent
  } cases[] = {
      {"no firmware folder", [] {}, "vek.firmware_error('not_available')"},
      {"empty folder", [] { fs::create_directory("firmware"); }, "vek.firmware_error('not_available')"},
      {"no matching name",
       [] {
         test::write_image("firmware/WIFI_VEK.bin", 10);
         test::write_image("firmware/wifi_vek.img", 10);
         test::write_image("wifi_vek.bin", 10);  // outside the folder
       },
       "vek.firmware_error('not_available')"},
      {"a folder with an image's name", [] { fs::create_directories("firmware/wifi_vek.bin"); },
       "vek.firmware_error('cannot_open')", "firmware/wifi_vek.bin\n"},
      {"a dangling link",
       [] {
         fs::create_directory("firmware");
         fs::create_symlink("nowhere.bin", "firmware/wifi_vek.bin");
       },
       "vek.firmware_error('cannot_open')", "firmware/wifi_vek.bin\n"},
      {"4 GiB",
       [] {
         fs::create_directory("firmware");
         std::ofstream("firmware/wifi_vek.bin").flush();
         fs::resize_file("firmware/wifi_vek.bin", std::uint64_t{1} << 32);  // sparse
       },
       "vek.firmware_error('too_large')", "firmware/wifi_vek.bin\n"},
  };
  for (const auto& c : cases) {
    test::TemporaryWorkingDirectory folder;
    c.prepare();
    test::HandMadeDeviceLink link;
    AppState state;
    state.device = link.take_device();
    test::RecordingPageLink window;
    test::OutputCapture output(DiagnosticStream::output);

    handle_command(window, state, "firmware_start_update");
    EXPECT_EQ(window.scripts, Strings{c.call}) << c.what;
    EXPECT_TRUE(link.take_requests().empty()) << c.what;  // no begin message
    EXPECT_EQ(state.firmware_file.total, 0u) << c.what;
    EXPECT_EQ(output.text(), c.output) << c.what;
  }
}

// The chunks and the end of an update go to the Device that got its begin message and to
// no other: not to an empty slot, and not to a VEK found after that one was unplugged,
// which would take the rest of an image it never saw begin.
TEST(FirmwareCommands, ChunksAndTheEndGoOnlyToTheDeviceThatGotTheBegin) {
  test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek.bin", 1025);
  const std::string gone = "vek.firmware_error('device_gone')";
  struct Case {
    const char* what;
    bool device_at_start;
    bool device_replaced;  // after the begin, another Device takes the slot
  };
  const Case cases[] = {
      {"no device at the start", false, false},
      {"the device went", true, false},
      {"another device came", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::HandMadeDeviceLink first;
    first.answer_each_request();
    test::HandMadeDeviceLink second;
    second.answer_each_request();
    AppState state;
    if (c.device_at_start) state.device = first.take_device();
    test::RecordingPageLink window;

    handle_command(window, state, "firmware_start_update");
    EXPECT_EQ(window.scripts, Strings{"vek.firmware_progress(0, 1025, null)"});
    state.device.reset();
    if (c.device_replaced) state.device = second.take_device();
    handle_command(window, state, "firmware_next");
    handle_command(window, state, "firmware_end");
    EXPECT_EQ(window.scripts, (Strings{"vek.firmware_progress(0, 1025, null)", gone, gone}));
    EXPECT_EQ(state.firmware_file.position, 0u) << "no chunk was read for nobody";
    EXPECT_EQ(first.take_requests().size(), c.device_at_start ? 1u : 0u) << "the begin message alone";
    EXPECT_TRUE(second.take_requests().empty());
  }
}

TEST(FirmwareCommands, NextBeforeAnyImageReportsNothingToSend) {
  AppState state;
  test::RecordingPageLink window;
  handle_command(window, state, "firmware_next");
  handle_command(window, state, "firmware_next:ignored");
  EXPECT_EQ(window.scripts, (Strings{"vek.firmware_progress(0, 0, null)", "vek.firmware_progress(0, 0, null)"}));
}

// An image of `size` bytes in the firmware folder of a working directory of its own, a
// device that answers every request, and a window.
struct ImageAndDevice {
  explicit ImageAndDevice(std::size_t size) {
    test::write_image("firmware/wifi_vek.bin", size);
    link.answer_each_request();
    state.device = link.take_device();
  }
  test::TemporaryWorkingDirectory folder;
  test::HandMadeDeviceLink link;
  AppState state;
  test::RecordingPageLink window;
};

TEST(FirmwareCommands, AnImageThatShrinksEndsTheUpdateWithAnError) {
  ImageAndDevice f(3000);
  auto& [folder, link, state, window] = f;

  handle_command(window, state, "firmware_start_update");
  handle_command(window, state, "firmware_next");
  fs::resize_file("firmware/wifi_vek.bin", 1500);
  handle_command(window, state, "firmware_next");
  EXPECT_EQ(window.scripts, (Strings{"vek.firmware_progress(0, 3000, null)", "vek.firmware_progress(1024, 3000, null)",
                                     "vek.firmware_error('read_failed')"}));
  const auto sent = link.take_requests();
  ASSERT_EQ(sent.size(), 2u);  // begin and the first chunk; the failed one is not sent
  EXPECT_EQ(sent[1].payload.size(), 1024u);
  EXPECT_EQ(state.firmware_file.position, 1024u);
}

TEST(FirmwareCommands, TheEndCommandSendsTheDigestAndTellsThePageNothing) {
  ImageAndDevice f(0);
  auto& [folder, link, state, window] = f;
  handle_command(window, state, "firmware_start_update");
  window.scripts.clear();
  handle_command(window, state, "firmware_end");
  EXPECT_TRUE(window.scripts.empty());
  const auto sent = link.take_requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].id, ID_FIRMWARE_BEGIN);
  EXPECT_EQ(sent[1].id, ID_FIRMWARE_END);
}

}  // namespace
}  // namespace vek
