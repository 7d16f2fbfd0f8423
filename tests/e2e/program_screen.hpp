#pragma once
// The program's window as a user meets it: pictures of it from the X server, pointer
// clicks and keys through the XTEST extension (xdotool), and the page's screens told apart
// by their colours (the page's own styles: pane #444, Save and Test accelerometer framed
// #800, Close framed #555, text #ddd).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/x11_client.hpp"

namespace vek::test {

struct ButtonBox {
  int top = 0, bottom = 0;  // the frame's outer rows
  int middle() const { return (top + bottom) / 2; }
};

// The settings pane's buttons that are on show. With one framed button visible where two
// could be, `motion_offered` tells which it is (Save hides for a moment after a press).
struct SettingsButtons {
  std::optional<ButtonBox> save, test_accelerometer, close;
  // "Save readings...", under the chart after a motion test.
  std::optional<ButtonBox> save_readings;
};
SettingsButtons find_settings_buttons(const WindowImage& image, bool motion_offered);

// Text-coloured (#ddd-like) pixels in the rows [top, bottom).
int light_pixels(const WindowImage& image, int top, int bottom);
// Pixels of the page's warning colour (#f66-like) in the rows [top, bottom).
int warning_pixels(const WindowImage& image, int top, int bottom);
// Pixels of the amber (#fc6-like) of the sentence about a port, in the rows [top, bottom).
int notice_pixels(const WindowImage& image, int top, int bottom);
// The searching and connecting pane: no buttons, a status line in the middle.
bool shows_status_pane(const WindowImage& image);

class ProgramScreen {
 public:
  ProgramScreen(X11Client& x11, unsigned long window) : x11_(x11), window_(window) {}

  unsigned long window() const { return window_; }
  // A picture with the pointer parked on the header, so that no button shows its hover
  // colour.
  WindowImage capture();
  // Takes pictures until one satisfies the condition; that one, or none on time-out.
  std::optional<WindowImage> wait_for(const std::function<bool(const WindowImage&)>& condition,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // A pointer click at the window's coordinates.
  void click(int x, int y);
  // Keys as typed, e.g. "Tab", "Up".
  void type_key(const std::string& key);
  // Gives the window the keyboard focus, as a window manager does with a new window.
  void focus();
  // Saves the picture among the test artifacts; returns its path.
  std::string keep(const WindowImage& image, const std::string& name);

 private:
  void move_pointer(int x, int y);

  X11Client& x11_;
  unsigned long window_;
};

}  // namespace vek::test
