#pragma once
// What a window manager sees of another process's window, through a connection of the
// test's own to the X server (the DISPLAY that xvfb-run provides).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::test {

struct WindowGeometry {
  int x = 0, y = 0;  // relative to the screen
  int width = 0, height = 0;  // the client area
};

struct SizeLimits {
  std::optional<std::pair<int, int>> minimum, maximum;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
static_assert(sizeof(Rgb) == 3, "pixels are handed to the PNG writer as packed RGB");

// The window's pixels, row by row.
struct WindowImage {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class X11Client {
 public:
  X11Client();  // throws when the display cannot be opened
  ~X11Client();
  X11Client(const X11Client&) = delete;
  X11Client& operator=(const X11Client&) = delete;

  int screen_width() const;
  int screen_height() const;

  // The first visible top-level window of the process (other than `other_than`, when
  // given: a dialog beside the main window), waiting for it up to the time-out.
  std::optional<unsigned long> wait_for_window(pid_t pid, std::chrono::milliseconds timeout,
                                               std::optional<unsigned long> other_than = std::nullopt);
  // Whether the window is on screen (mapped and viewable).
  bool visible(unsigned long window);
  std::string title(unsigned long window);  // _NET_WM_NAME, as UTF-8
  WindowGeometry geometry(unsigned long window);
  SizeLimits size_limits(unsigned long window);  // from WM_NORMAL_HINTS
  WindowImage capture(unsigned long window);
  // Asks the window to close as a window manager does when its close button is pressed:
  // a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
  void request_close(unsigned long window);

  // Pings the window as a window manager does to tell whether it still responds: a
  // _NET_WM_PING every `every` for `duration`. The time each one took to come back, in
  // milliseconds, in the order sent; one that never came back counts as the time from its
  // sending to the end (which is how long the window did not answer it).
  std::vector<double> ping(unsigned long window, std::chrono::milliseconds every, std::chrono::milliseconds duration);

 private:
  struct Connection;
  Connection* connection_;
};

// Writes the image as PNG (creating the folder).
bool save_png(const WindowImage& image, const std::string& path);

}  // namespace vek::test
