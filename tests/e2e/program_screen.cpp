/*
 * Finds the page's buttons and text in a window picture by colour alone, and drives the window
 * through xdotool. A picture is scanned down one column for frame-coloured runs, which are paired
 * into boxes and told apart by colour, height and order; text is judged by counting pixels in a
 * band of rows. ProgramScreen supplies the pictures, and its wait_for keeps capturing until the
 * caller's condition holds. A failed xdotool command is recorded as a non-fatal test failure, so
 * the calling test runs on.
 */
#include "program_screen.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "command_runner.hpp"

namespace vek::test {

namespace {

constexpr Rgb kPane{0x44, 0x44, 0x44};
constexpr Rgb kRedFrame{0x88, 0x00, 0x00};
constexpr Rgb kGreyFrame{0x55, 0x55, 0x55};
// Left of any button's label and inside its frame (buttons span x 10 to 310).
constexpr int kFrameColumn = 30;
constexpr int kPaneTop = 52;
// The actions' buttons are 43 px high, frame included; anything framed lower is not one.
constexpr int kButtonHeight = 35;

// Text #ddd passes on all three channels and the pane's #444 on none; blends at a letter's edge
// count only above 0x90.
bool is_light(Rgb pixel) { return pixel.r > 0x90 && pixel.g > 0x90 && pixel.b > 0x90; }
bool is_warning(Rgb pixel) { return pixel.r > 0xc0 && pixel.g < 0x90 && pixel.b < 0x90; }
// The amber of the connecting pane's sentence about a port (#fc6), and its blends.
bool is_notice(Rgb pixel) { return pixel.r > 0xd0 && pixel.g > 0xa0 && pixel.g < 0xe0 && pixel.b < 0x90; }

// Rows of one frame colour down the column, as [first, last] runs. A frame's top and
// bottom edges are one run each (2px); the button's face between them is another colour.
std::vector<ButtonBox> frames(const WindowImage& image, Rgb colour) {
  std::vector<int> run_starts, run_ends;
  bool inside = false;
  for (int y = kPaneTop; y < image.height; ++y) {
    const bool match = image.at(kFrameColumn, y) == colour;
    if (match && !inside) run_starts.push_back(y);
    if (!match && inside) run_ends.push_back(y - 1);
    inside = match;
  }
  // A run that reaches the last row is closed here, so both lists have the same length.
  if (inside) run_ends.push_back(image.height - 1);
  std::vector<ButtonBox> boxes;
  // Runs pair up as top and bottom edge: 400-401 and 441-442 give {400, 442}. An unpaired last run
  // is dropped.
  for (std::size_t i = 0; i + 1 < run_starts.size(); i += 2) boxes.push_back({run_starts[i], run_ends[i + 1]});
  return boxes;
}

}  // namespace

SettingsButtons find_settings_buttons(const WindowImage& image, bool motion_offered) {
  SettingsButtons buttons;
  if (image.width < kFrameColumn || image.at(5, 100) != kPane) return buttons;
  std::vector<ButtonBox> red;
  // The small button under the chart ("Save readings...") is framed alike, and lower.
  for (const ButtonBox& box : frames(image, kRedFrame)) {
    if (box.bottom - box.top + 1 >= kButtonHeight) {
      red.push_back(box);
    } else if (!buttons.save_readings) {
      buttons.save_readings = box;
    }
  }
  const std::vector<ButtonBox> grey = frames(image, kGreyFrame);
  // Boxes come in order from the top, so this is the lowest grey one.
  if (!grey.empty()) buttons.close = grey.back();
  // The upper of two is Save; three or more leave both unset.
  if (red.size() == 2) {
    buttons.save = red[0];
    buttons.test_accelerometer = red[1];
  } else if (red.size() == 1) {
    (motion_offered ? buttons.test_accelerometer : buttons.save) = red[0];
  }
  return buttons;
}

int light_pixels(const WindowImage& image, int top, int bottom) {
  int count = 0;
  // Clamping allows rows beyond the picture; an empty or reversed range counts 0.
  for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y) {
    for (int x = 0; x < image.width; ++x) count += is_light(image.at(x, y));
  }
  return count;
}

int warning_pixels(const WindowImage& image, int top, int bottom) {
  int count = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y) {
    for (int x = 0; x < image.width; ++x) count += is_warning(image.at(x, y));
  }
  return count;
}

int notice_pixels(const WindowImage& image, int top, int bottom) {
  int count = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y) {
    for (int x = 0; x < image.width; ++x) count += is_notice(image.at(x, y));
  }
  return count;
}

bool shows_status_pane(const WindowImage& image) {
  if (image.width != 320 || image.height != 480 || image.at(5, 100) != kPane) return false;
  const SettingsButtons buttons = find_settings_buttons(image, false);
  // With motion_offered false, a lone red button lands in save, as does the upper of two, so
  // testing save covers both.
  return !buttons.save && !buttons.close && light_pixels(image, 250, 285) > 100;
}

WindowImage ProgramScreen::capture() {
  move_pointer(160, 20);
  return x11_.capture(window_);
}

std::optional<WindowImage> ProgramScreen::wait_for(const std::function<bool(const WindowImage&)>& condition,
                                                   std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    WindowImage image = capture();
    if (condition(image)) return image;
    // Checked after the condition, so even a zero timeout tries one picture.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void ProgramScreen::move_pointer(int x, int y) {
  const CommandResult moved =
      run_command({"xdotool", "mousemove", "--window", std::to_string(window_), std::to_string(x), std::to_string(y)});
  EXPECT_EQ(moved.exit_status, 0) << moved.output;
}

void ProgramScreen::click(int x, int y) {
  // The pointer stays on the clicked spot until the next capture parks it again.
  const CommandResult clicked = run_command({"xdotool", "mousemove", "--window", std::to_string(window_),
                                             std::to_string(x), std::to_string(y), "click", "1"});
  EXPECT_EQ(clicked.exit_status, 0) << clicked.output;
}

void ProgramScreen::type_key(const std::string& key) {
  // No window is named, so the key goes to whichever one has the focus.
  const CommandResult typed = run_command({"xdotool", "key", key});
  EXPECT_EQ(typed.exit_status, 0) << typed.output;
}

void ProgramScreen::focus() {
  // With --sync xdotool waits until the focus has arrived, so a key typed next reaches this
  // window.
  const CommandResult focused = run_command({"xdotool", "windowfocus", "--sync", std::to_string(window_)});
  EXPECT_EQ(focused.exit_status, 0) << focused.output;
}

std::string ProgramScreen::keep(const WindowImage& image, const std::string& name) {
  const std::string path = std::string(VEK_TEST_ARTIFACTS) + "/e2e/" + name + ".png";
  // A failed save marks the test failed, yet the path is still returned.
  EXPECT_TRUE(save_png(image, path)) << path;
  return path;
}

}  // namespace vek::test
