// Firmware updates end to end on the host side: real image files in a temporary working
// directory, the simulated VEK behind a pseudo-terminal, the real worker, and the page's
// pacing played against a display-less window.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/connected_device.hpp"
#include "support/device_stop.hpp"
#include "support/firmware_images.hpp"
#include "support/firmware_page_pacer.hpp"
#include "support/output_capture.hpp"
#include "support/recording_page_link.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Bytes;
using Progress = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using Strings = std::vector<std::string>;

// The progress reports the page must see for an image: 0 first, then the count after
// each chunk of at most 1024 bytes (an empty image has only the first).
Progress expected_progress(std::uint32_t total) {
  Progress progress{{0, total}};
  for (std::uint32_t done = 0; done < total;) {
    done = std::min(done + 1024, total);
    progress.emplace_back(done, total);
  }
  return progress;
}

using Connected = test::ConnectedDevice;

TEST(FirmwareUpdate, TheDeviceReceivesExactlyTheImageAndItsDigest) {
  for (std::size_t size : {0u, 1u, 1024u, 1025u, 300000u}) {
    SCOPED_TRACE(size);
    test::TemporaryWorkingDirectory folder;
    const Bytes image = test::write_image("firmware/wifi_vek_test.bin", size, static_cast<std::uint32_t>(size));
    const std::string sha1sum = test::sha1sum_of("firmware/wifi_vek_test.bin");
    Connected link;
    ASSERT_TRUE(link.state.device);
    test::OutputCapture output(DiagnosticStream::output);

    const test::PacedUpdate update = test::pace_firmware_update(link.window, link.state);
    EXPECT_EQ(update.error_call, "");
    EXPECT_EQ(update.progress, expected_progress(static_cast<std::uint32_t>(size)));
    EXPECT_EQ(update.commands.back(), "firmware_end");

    const sim::SimFirmware received = link.sim.firmware();
    EXPECT_EQ(received.announced_length, size);
    EXPECT_EQ(received.image, image);
    EXPECT_TRUE(received.digest_matches);
    EXPECT_EQ(received.begin_count, 1);
    EXPECT_EQ(received.end_count, 1);

    // The host's own lines: the path first, the checksum line last, as sha1sum sees the file.
    const Strings lines = output.lines();
    const std::string checksum_line = "end_firmware checksum=" + test::digest_list_from_hex(sha1sum);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "firmware/wifi_vek_test.bin"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), checksum_line), 1);
    EXPECT_EQ(lines.front(), "firmware/wifi_vek_test.bin");
  }
}

TEST(FirmwareUpdate, TheWireCarriesBeginChunksAndEndInTheirFrames) {
  test::TemporaryWorkingDirectory folder;
  const Bytes image = test::write_image("firmware/wifi_vek.bin", 1025);
  Connected link;
  test::pace_firmware_update(link.window, link.state);

  const auto frames = link.sim.received_frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], (Bytes{0x07, 0x00, 0x42, 0x01, 0x04, 0x00, 0x00}));
  EXPECT_EQ(Bytes(frames[1].begin(), frames[1].begin() + 3), (Bytes{0x03, 0x04, 0x45}));
  EXPECT_EQ(Bytes(frames[1].begin() + 3, frames[1].end()), Bytes(image.begin(), image.begin() + 1024));
  EXPECT_EQ(frames[2], (Bytes{0x04, 0x00, 0x45, image[1024]}));
  ASSERT_EQ(frames[3].size(), 23u);
  EXPECT_EQ(Bytes(frames[3].begin(), frames[3].begin() + 3), (Bytes{0x17, 0x00, 0x43}));
}

TEST(FirmwareUpdate, ASecondUpdateInTheSameRunStartsAgainAtZero) {
  test::TemporaryWorkingDirectory folder;
  const Bytes image = test::write_image("firmware/wifi_vek.bin", 5000);
  Connected link;

  // The first one is abandoned after two chunks, the second one runs to the end.
  handle_command(link.window, link.state, "firmware_start_update");
  handle_command(link.window, link.state, "firmware_next");
  handle_command(link.window, link.state, "firmware_next");
  const test::PacedUpdate second = test::pace_firmware_update(link.window, link.state);
  EXPECT_EQ(second.progress, expected_progress(5000));
  // And a third after a completed one.
  const test::PacedUpdate third = test::pace_firmware_update(link.window, link.state);
  EXPECT_EQ(third.progress, expected_progress(5000));

  const sim::SimFirmware received = link.sim.firmware();
  EXPECT_EQ(received.begin_count, 3);
  EXPECT_EQ(received.end_count, 2);
  EXPECT_EQ(received.image, image);
  EXPECT_TRUE(received.digest_matches);
}

}  // namespace
}  // namespace vek
