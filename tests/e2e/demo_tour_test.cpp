// The demo's unattended tour: vek-demo --tour DIR -m goes through every screen with its
// simulated VEK, writes a picture of each, prints their paths and exits with status 0, on
// X and on a Wayland desktop alike. The pictures are kept among the test artifacts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "expected_output.hpp"
#include "png_file_gtk.hpp"
#include "program_screen.hpp"
#include "support/file_bytes.hpp"
#include "support/child_process.hpp"
#include "support/headless_weston.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

Lines lines_of(const std::string& text) {
  Lines lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool differ_in_rows(const WindowImage& a, const WindowImage& b, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (!(a.at(x, y) == b.at(x, y))) return true;
    }
  }
  return false;
}

enum class Desktop { kX, kWayland };

class DemoTour : public ::testing::TestWithParam<Desktop> {};

TEST_P(DemoTour, WalksThroughEveryScreenPrintsThePicturesAndExitsWithZero) {
  const bool wayland = GetParam() == Desktop::kWayland;
  const std::string name = wayland ? "demo-tour-wayland" : "demo-tour";
  const std::filesystem::path folder = std::filesystem::path(VEK_TEST_ARTIFACTS) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(VEK_TEST_ARTIFACTS);
  const std::string printed = std::string(VEK_TEST_ARTIFACTS) + "/" + name + "-stdout.txt";
  ChildOptions options;
  options.arguments = {"--tour", folder.string(), "-m"};
  options.standard_output = StandardOutput::kFile;
  options.output_file = printed;
  // On Wayland: a compositor of its own, and no X display to fall back to.
  std::optional<HeadlessWeston> compositor;
  if (wayland) {
    compositor.emplace();
    ASSERT_TRUE(compositor->ready(30s)) << "weston did not start:\n" << compositor->log();
    options.without_display = true;
    options.environment = compositor->client_environment();
  }
  ChildProcess demo(VEK_DEMO_BINARY, options);
  const auto status = demo.wait(120s);
  ASSERT_TRUE(status) << "the tour did not end";
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe_status(*status) << "\n"
                                                               << demo.standard_error();

  const std::vector<std::string> screens{"1-searching", "2-connecting", "3-reading-settings",
                                         "4-settings",  "5-saved",      "6-accelerometer-test"};
  Lines expected;
  for (const std::string& screen : screens) expected.push_back((folder / (screen + ".png")).string());
  ASSERT_EQ(lines_of(file_bytes(printed)), expected);

  std::vector<WindowImage> images;
  for (const std::string& path : expected) {
    const auto image = load_png(path);
    ASSERT_TRUE(image) << path;
    EXPECT_EQ(image->width, 320);
    EXPECT_EQ(image->height, 480);
    images.push_back(*image);
  }
  // Three status screens, each with its own line; then the settings pane.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(shows_status_pane(images[i])) << screens[i];
  EXPECT_TRUE(differ_in_rows(images[0], images[1], 250, 285)) << "the connecting status replaces the search";
  EXPECT_TRUE(differ_in_rows(images[1], images[2], 250, 285)) << "the reading status replaces it";
  const SettingsButtons settings = find_settings_buttons(images[3], true);
  EXPECT_TRUE(settings.save && settings.test_accelerometer && settings.close) << "the settings pane";
  EXPECT_GT(light_pixels(images[3], 58, 76), 50) << "the version line";
  EXPECT_EQ(light_pixels(images[3], 118, 150), 0) << "no reading before the test";
  const SettingsButtons saved = find_settings_buttons(images[4], true);
  EXPECT_TRUE(!saved.save && saved.test_accelerometer && saved.close) << "the line about the save in place of Save";
  EXPECT_GT(light_pixels(images[4], settings.save->top, settings.save->bottom), 50);
  EXPECT_GT(light_pixels(images[5], 118, 150), 30) << "a live reading";

  // The program's own lines went beside the pictures: the whole run, the save included.
  const Lines output = lines_of(file_bytes(folder / "output.txt"));
  EXPECT_NE(std::find(output.begin(), output.end(), "settings=VekSettings { firing_mode: 1, wifi_mode: 0, name: \"\" }"),
            output.end());
  EXPECT_NE(std::find(output.begin(), output.end(), "Write DPS command 49"), output.end());
  EXPECT_NE(std::find(output.begin(), output.end(), "Received gun motion message..."), output.end());
  // The simulated port's name went with the demo.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("/dev/ttyUSB-demo-" + std::to_string(demo.pid()))));
}

INSTANTIATE_TEST_SUITE_P(Desktops, DemoTour, ::testing::Values(Desktop::kX, Desktop::kWayland),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                           return info.param == Desktop::kX ? std::string("X") : std::string("Wayland");
                         });

}  // namespace
}  // namespace vek::test
