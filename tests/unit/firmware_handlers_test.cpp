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
#include "support/recording_window.hpp"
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
       R"(vek.firmware_error("cannot_open"))", "firmware/wifi_vek.bin\n"},
      {"a dangling link",
       [] {
         fs::create_directory("firmware");
         fs::create_symlink("nowhere.bin", "firmware/wifi_vek.bin");
       },
       R"(vek.firmware_error("cannot_open"))", "firmware/wifi_vek.bin\n"},
      {"4 GiB",
       [] {
         fs::create_directory("firmware");
         std::ofstream("firmware/wifi_vek.bin").flush();
         fs::resize_file("firmware/wifi_vek.bin", std::uint64_t{1} << 32);  // sparse
       },
       R"(vek.firmware_error("too_large"))", "firmware/wifi_vek.bin\n"},
  };
  for (const auto& c : cases) {
    test::TemporaryWorkingDirectory folder;
    c.prepare();
    test::HandMadeDeviceLink link;
    AppState state;
    state.device = link.take_device();
    test::RecordingWindow window;
    test::OutputCapture output(DiagnosticStream::output);

    handle_command(window, state, "firmware_start_update");
    EXPECT_EQ(window.scripts, Strings{c.call}) << c.what;
    EXPECT_TRUE(link.take_requests().empty()) << c.what;  // no begin message
    EXPECT_EQ(firmware_file(window).total, 0u) << c.what;
    EXPECT_EQ(output.text(), c.output) << c.what;
  }
}

TEST(FirmwareCommands, WithoutADeviceTheImageIsStillReadAndReported) {
  test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek.bin", 1025);
  AppState state;
  test::RecordingWindow window;
  test::OutputCapture output(DiagnosticStream::output);

  const test::PacedUpdate update = test::pace_firmware_update(window, state);
  EXPECT_EQ(update.progress, (Progress{{0, 1025}, {1024, 1025}, {1025, 1025}}));
  EXPECT_EQ(update.commands.back(), "firmware_end");
  EXPECT_EQ(firmware_file(window).path, "firmware/wifi_vek.bin");
  // Only the path: with no device there is no checksum line.
  EXPECT_EQ(output.lines(), Strings{"firmware/wifi_vek.bin"});
}

TEST(FirmwareCommands, NextBeforeAnyImageReportsNothingToSend) {
  AppState state;
  test::RecordingWindow window;
  handle_command(window, state, "firmware_next");
  handle_command(window, state, "firmware_next:ignored");
  EXPECT_EQ(window.scripts, (Strings{"vek.firmware_progress(0, 0, null)", "vek.firmware_progress(0, 0, null)"}));
}

TEST(FirmwareCommands, AnImageThatShrinksEndsTheUpdateWithAnError) {
  test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek.bin", 3000);
  test::HandMadeDeviceLink link;
  link.answer_each_request();
  AppState state;
  state.device = link.take_device();
  test::RecordingWindow window;

  handle_command(window, state, "firmware_start_update");
  handle_command(window, state, "firmware_next");
  fs::resize_file("firmware/wifi_vek.bin", 1500);
  handle_command(window, state, "firmware_next");
  EXPECT_EQ(window.scripts, (Strings{"vek.firmware_progress(0, 3000, null)", "vek.firmware_progress(1024, 3000, null)",
                                     R"(vek.firmware_error("read_failed"))"}));
  const auto sent = link.take_requests();
  ASSERT_EQ(sent.size(), 2u);  // begin and the first chunk; the failed one is not sent
  EXPECT_EQ(sent[1].payload.size(), 1024u);
  EXPECT_EQ(firmware_file(window).position, 1024u);
}

TEST(FirmwareCommands, TheEndCommandSendsTheDigestAndTellsThePageNothing) {
  test::HandMadeDeviceLink link;
  link.answer_each_request();
  AppState state;
  state.device = link.take_device();
  test::RecordingWindow window;
  handle_command(window, state, "firmware_end");
  EXPECT_TRUE(window.scripts.empty());
  const auto sent = link.take_requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, ID_FIRMWARE_END);

  AppState no_device;
  handle_command(window, no_device, "firmware_end");
  EXPECT_TRUE(window.scripts.empty());
}

}  // namespace
}  // namespace vek
