// Firmware updates paced by the real page: image files in a temporary working
// directory, the simulated VEK behind a pseudo-terminal, and the page in a WebKitGTK
// window under Xvfb, started with a click on its Update firmware button, which stays hidden.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/script_syntax.hpp"
#include "device/device.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/connected_page.hpp"
#include "support/firmware_images.hpp"
#include "support/kinds_of_vek.hpp"
#include "support/temporary_working_directory.hpp"
#include "support/eventually.hpp"
#include "support/page_texts.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Bytes;

// A connected page that records every progress report as it received it, with the bar's
// value after it.
struct FirmwarePage : test::ConnectedPage {
  explicit FirmwarePage(sim::SimConfig config = {}) : test::ConnectedPage(std::move(config)) {
    page.eval(R"(window.reports = [];
      (() => {
        const progress = vek.firmware_progress;
        vek.firmware_progress = (done, total, status) => {
          progress(done, total, status);
          reports.push([done, total, document.querySelector('progress').value]);
        };
      })(); 'recording')");
  }

  // Starts an update as the hidden button would and waits for the page to end it.
  bool update(std::chrono::milliseconds timeout = 120s) {
    const std::size_t before = page.commands().size();
    page.eval("document.querySelector('[data-action=firmware]').click(); 'started'");
    return page.wait_for_command("firmware_end", timeout, before);
  }

  std::vector<std::array<std::uint64_t, 3>> reports() {
    return nlohmann::json::parse(page.eval("JSON.stringify(reports.splice(0))"))
        .get<std::vector<std::array<std::uint64_t, 3>>>();
  }

  std::size_t count(std::string_view command) {
    const auto commands = page.commands();
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
  }

  // Starts an update and does `meanwhile` when the page asks for the third chunk, before
  // the host takes that command; returns once the page has had time to answer what came
  // of it (false when it never asked for the third chunk).
  bool update_interrupted_at_third_chunk(std::function<void()> meanwhile) {
    nexts_ = 0;
    before_command = [this, meanwhile = std::move(meanwhile)](std::string_view text) {
      if (text == "firmware_next" && ++nexts_ == 3) meanwhile();
    };
    const std::size_t before = page.commands().size();
    page.eval("document.querySelector('[data-action=firmware]').click(); 'started'");
    // start, then the first, second and third "firmware_next"
    const bool asked = page.wait_for_command("firmware_next", 10s, before + 3);
    page.pump(1s);
    return asked;
  }

 private:
  int nexts_ = 0;
};

TEST(FirmwareInThePage, ThePagesPacingDeliversWholeImagesOneAfterAnother) {
  test::TemporaryWorkingDirectory folder;
  FirmwarePage connected;
  // The same run takes one image after another: each update starts again at 0.
  for (std::size_t size : {1025u, 0u, 1u, 1024u, 300000u, 1025u}) {
    SCOPED_TRACE(size);
    fs::remove_all("firmware");
    const Bytes image = test::write_image("firmware/wifi_vek.bin", size, static_cast<std::uint32_t>(size));
    const std::size_t nexts_before = connected.count("firmware_next");

    ASSERT_TRUE(connected.update());
    const sim::SimFirmware received = connected.sim.firmware();
    EXPECT_EQ(received.announced_length, size);
    EXPECT_EQ(received.image, image);
    EXPECT_TRUE(received.digest_matches);

    // One "firmware_next" per chunk, and the bar following the host's counts.
    const std::size_t chunks = (size + 1023) / 1024;
    EXPECT_EQ(connected.count("firmware_next") - nexts_before, chunks);
    const auto reports = connected.reports();
    ASSERT_EQ(reports.size(), chunks + 1);
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const std::uint64_t done = std::min<std::uint64_t>(i * 1024, size);
      EXPECT_EQ(reports[i][0], done);
      EXPECT_EQ(reports[i][1], size);
      EXPECT_EQ(reports[i][2], size > 0 ? done * 100 / size : 0);  // the page shows 0 % for nothing
    }
  }
  EXPECT_EQ(connected.page.eval("document.querySelector('.firmware').classList.contains('hidden')"), "false");
  EXPECT_EQ(connected.page.eval("document.querySelector('.error').textContent"), "");
}

// After a motion test, whatever the VEK sent unasked or lost of its acknowledgements, no
// firmware message waits out its 10 s for an answer that came.
TEST(FirmwareInThePage, AfterAMotionTestNoMessageWaitsForAnAnswerThatCame) {
  test::TemporaryWorkingDirectory folder;
  const Bytes image = test::write_image("firmware/wifi_vek.bin", 2500);
  for (const test::KindOfVek& kind : test::kinds_of_vek()) {
    if (!kind.answers) continue;
    SCOPED_TRACE(kind.name);
    FirmwarePage connected(kind.config);
    const std::size_t before = connected.page.commands().size();
    connected.page.eval("document.querySelector('[data-action=test_accel]').click(); 'testing'");
    ASSERT_TRUE(connected.page.wait_for_command("test_accel_stop", 10s, before));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(connected.update(30s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, kFirmwareReplyTimeout);
    EXPECT_EQ(connected.sim.firmware().image, image);
    EXPECT_TRUE(connected.sim.firmware().digest_matches);
  }
}

TEST(FirmwareInThePage, AnImageThatShrinksEndsTheUpdateWithAnErrorInThePage) {
  test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek.bin", 10000);
  FirmwarePage connected;
  ASSERT_TRUE(connected.update_interrupted_at_third_chunk([] { fs::resize_file("firmware/wifi_vek.bin", 2500); }));

  EXPECT_EQ(connected.page.eval("document.querySelector('.error').textContent"),
            test::firmware_error_line(Sentence::firmware_read_failed));
  // No loop: the page asked for the third chunk once and then stopped.
  EXPECT_EQ(connected.count("firmware_next"), 3u);
  EXPECT_EQ(connected.count("firmware_end"), 0u);
  EXPECT_EQ(connected.sim.firmware().image.size(), 2048u);
}

// A VEK that takes the slot in the middle of an update (the first was unplugged and
// another found) gets none of the rest of an image whose begin it never saw: the page says
// so and asks for nothing more.
TEST(FirmwareInThePage, TheRestOfAnImageNeverGoesToAnotherDevice) {
  test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek.bin", 10000);
  sim::SimulatedVek other;  // outlives the fixture, which stops the worker in the slot
  FirmwarePage connected;
  ASSERT_TRUE(connected.update_interrupted_at_third_chunk([&] {
    connected.state.device.reset();
    ASSERT_TRUE(Device::connect(connected.state.device, other.port_path()) && connected.state.device);
  }));

  EXPECT_EQ(connected.page.eval("document.querySelector('.error').textContent"),
            test::firmware_error_line(Sentence::firmware_device_gone));
  EXPECT_EQ(connected.count("firmware_next"), 3u);
  EXPECT_EQ(connected.count("firmware_end"), 0u);
  EXPECT_EQ(connected.sim.firmware().image.size(), 2048u);
  EXPECT_EQ(other.firmware().begin_count, 0);
  EXPECT_TRUE(other.firmware().image.empty());
  // Nothing reached the other device.
  EXPECT_EQ(other.received_frames(), std::vector<Bytes>{});
}

TEST(FirmwareInThePage, AnImageThatIsMissingOrCannotBeTakenIsNamedInThePage) {
  const struct {
    const char* what;
    void (*prepare)();
    Sentence error;
  } cases[] = {
      {"no firmware folder", [] {}, Sentence::firmware_not_available},
      {"a folder with an image's name", [] { fs::create_directories("firmware/wifi_vek.bin"); },
       Sentence::firmware_cannot_open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TemporaryWorkingDirectory folder;
    c.prepare();
    FirmwarePage connected;
    connected.page.eval("document.querySelector('[data-action=firmware]').click(); 'started'");
    ASSERT_TRUE(connected.page.wait_for_command("firmware_start_update", 10s));
    const std::string shown = test::firmware_error_line(c.error);
    EXPECT_TRUE(test::eventually([&] {
      connected.page.pump(20ms);
      return connected.page.eval("document.querySelector('.error').textContent") == shown;
    })) << shown;
    EXPECT_EQ(connected.count("firmware_next"), 0u);
    EXPECT_EQ(connected.sim.firmware().begin_count, 0);
  }
}

}  // namespace
}  // namespace vek
