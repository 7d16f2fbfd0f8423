/*
 * Plays the window manager's part for tests: through one Xlib connection per client it finds
 * another process's window, reads its state and pixels, and sends it the messages a window manager
 * would. Constructing a client opens the display and registers it in a list shared by the whole
 * process, which the error handler consults. A window id usually comes from wait_for_window and is
 * handed to the other methods, which cope with a window that has gone by returning empty or zero
 * results. The list has no lock, so clients belong on one thread. Captured pixels leave through
 * save_png, which needs no X connection.
 */
#include "support/x11_client.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace vek::test {

// Defined here and not in the header, so that Xlib's types and its macros such as None and Success
// do not reach the tests that include the header.
struct X11Client::Connection {
  Display* display = nullptr;
};

namespace {

// Other processes' windows come and go between our requests; a request about one that has
// just vanished is answered with an error, which by default ends the whole test process
// (through exit(), which can even hang with WebKit's threads about). On the connections
// of this client such errors only make the request fail.
std::vector<Display*> our_displays;
XErrorHandler previous_handler = nullptr;

// Xlib keeps one error handler for the whole process, not one per connection, so errors are sorted
// by display here. Those of other connections, such as the toolkit's own, go on to the handler
// that was there before.
int ignore_errors_on_our_displays(Display* display, XErrorEvent* error) {
  for (Display* ours : our_displays) {
    if (ours == display) return 0;
  }
  return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

// Empty when the property is missing, has another type or holds no value. Xlib hands out format 32
// data as an array of longs, even where a long has 64 bits, which is why the value is read as
// unsigned long and not as a 32-bit integer.
std::optional<unsigned long> cardinal_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    value = *reinterpret_cast<unsigned long*>(data);
  }
  if (data != nullptr) XFree(data);
  return value;
}

}  // namespace

X11Client::X11Client() : connection_(new Connection) {
  // Xvfb resets itself when its last client leaves (between two test processes), and
  // refuses connections meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The attempt stands before the time check, so at least one is made; with 50 ms between
  // attempts, about 200 fit into the 10 s.
  while ((connection_->display = XOpenDisplay(nullptr)) == nullptr && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (connection_->display == nullptr) {
    // The destructor does not run for an object whose constructor throws, so the connection is
    // freed here.
    delete connection_;
    throw std::runtime_error("cannot open the X display");
  }
  // Installed once per process: a second installation would return our own handler as the previous
  // one, and an error on a foreign display would then make it call itself without end.
  static const bool installed = [] {
    previous_handler = XSetErrorHandler(ignore_errors_on_our_displays);
    return true;
  }();
  (void)installed;
  our_displays.push_back(connection_->display);
}

X11Client::~X11Client() {
  // The list holds bare pointers; an entry left behind could match a later connection that happens
  // to get the same address.
  std::erase(our_displays, connection_->display);
  XCloseDisplay(connection_->display);
  delete connection_;
}

int X11Client::screen_width() const { return DisplayWidth(connection_->display, DefaultScreen(connection_->display)); }

int X11Client::screen_height() const {
  return DisplayHeight(connection_->display, DefaultScreen(connection_->display));
}

// Polls every 10 ms and looks only at the root's direct children, so it relies on no window
// manager having put the window into a frame of its own. A time-out of zero returns empty without
// looking once.
std::optional<unsigned long> X11Client::wait_for_window(pid_t pid, std::chrono::milliseconds timeout,
                                                       std::optional<unsigned long> other_than) {
  Display* display = connection_->display;
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<unsigned long> found;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (other_than && children[i] == *other_than) continue;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        // A window without the property gives an empty optional, which equals no process id, so it
        // is passed over.
        if (cardinal_property(display, children[i], pid_atom) == static_cast<unsigned long>(pid)) found = children[i];
      }
      if (children != nullptr) XFree(children);
    }
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

bool X11Client::visible(unsigned long window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(connection_->display, window, &attributes) && attributes.map_state == IsViewable;
}

std::string X11Client::title(unsigned long window) {
  Display* display = connection_->display;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length of 1024 counts 32-bit units, so up to 4096 bytes of title are read. The returned
  // count is in bytes, since UTF-8 text is stored in format 8.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

WindowGeometry X11Client::geometry(unsigned long window) {
  Display* display = connection_->display;
  XWindowAttributes attributes;
  WindowGeometry geometry;
  if (!XGetWindowAttributes(display, window, &attributes)) return geometry;  // gone
  Window child = 0;
  // The position in the attributes is relative to the parent window, so the window's own corner
  // (0, 0) is translated to the root's coordinates instead.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x, &geometry.y, &child);
  geometry.width = attributes.width;
  geometry.height = attributes.height;
  return geometry;
}

SizeLimits X11Client::size_limits(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  SizeLimits limits;
  if (!XGetWMNormalHints(connection_->display, window, &hints, &supplied)) return limits;
  // The flags tell which limits the program set; without its flag a pair of fields means nothing,
  // and that limit stays empty.
  if (hints.flags & PMinSize) limits.minimum = std::pair{hints.min_width, hints.min_height};
  if (hints.flags & PMaxSize) limits.maximum = std::pair{hints.max_width, hints.max_height};
  return limits;
}

WindowImage X11Client::capture(unsigned long window) {
  const WindowGeometry size = geometry(window);
  if (size.width <= 0 || size.height <= 0) return {};
  // The server refuses the request for a window that is not viewable or lies partly off the
  // screen; with the error swallowed by the handler, that shows here as a null image.
  XImage* image = XGetImage(connection_->display, window, 0, 0, static_cast<unsigned>(size.width),
                            static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
  WindowImage result;
  if (image == nullptr) return result;
  if (image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 || image->blue_mask != 0xFF) {
    XDestroyImage(image);  // only the 24-bit true-colour screens that Xvfb offers are read
    return result;
  }
  result.width = size.width;
  result.height = size.height;
  result.pixels.reserve(static_cast<std::size_t>(size.width * size.height));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // The fixed shifts hold only because the masks were checked above: pixel 0x336699 becomes r
      // 0x33, g 0x66, b 0x99. Rows go in from top to bottom, the order in which WindowImage::at
      // finds them.
      const unsigned long pixel = XGetPixel(image, x, y);
      result.pixels.push_back(Rgb{static_cast<std::uint8_t>((pixel & image->red_mask) >> 16),
                                  static_cast<std::uint8_t>((pixel & image->green_mask) >> 8),
                                  static_cast<std::uint8_t>(pixel & image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return result;
}

void X11Client::request_close(unsigned long window) {
  Display* display = connection_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // It is only a request: the program may refuse or ask first, so a caller has to watch for the
  // window's going.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

std::vector<double> X11Client::ping(unsigned long window, std::chrono::milliseconds every,
                                    std::chrono::milliseconds duration) {
  using Clock = std::chrono::steady_clock;
  Display* display = connection_->display;
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping_atom = XInternAtom(display, "_NET_WM_PING", False);
  // The window answers a ping by sending it back to the root window, to whoever watches
  // its substructure (the window manager, here this client).
  XWindowAttributes root_attributes{};
  XGetWindowAttributes(display, root, &root_attributes);
  // XSelectInput replaces this client's whole mask for the root window, so the mask it had is kept
  // in the new one and put back at the end.
  XSelectInput(display, root, root_attributes.your_event_mask | SubstructureNotifyMask);
  XFlush(display);

  std::vector<Clock::time_point> sent;
  std::vector<std::optional<double>> answered;
  const auto started = Clock::now();
  const auto end = started + duration;
  auto next = started;
  while (Clock::now() < end) {
    if (Clock::now() >= next) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping_atom);
      // Counted from 1, so the echo of ping 1 belongs to index 0. An echo carrying 0 wraps round
      // to a huge index and fails the bounds check below.
      event.xclient.data.l[1] = static_cast<long>(sent.size() + 1);  // the "timestamp": which ping
      event.xclient.data.l[2] = static_cast<long>(window);
      XSendEvent(display, window, False, NoEventMask, &event);
      XFlush(display);
      sent.push_back(Clock::now());
      answered.emplace_back();
      // Advanced from the schedule and not from the present time, so delays do not add up: every
      // 100 ms for 1000 ms means pings due at 0, 100 and so on to 900, ten in all.
      next += every;
    }
    // XPending does not block, so the schedule goes on while the window is silent. Watching the
    // root's substructure also brings news of windows being created, moved or closed, which is
    // dropped here.
    while (XPending(display) > 0) {
      XEvent event{};
      XNextEvent(display, &event);
      if (event.type != ClientMessage || event.xclient.message_type != protocols ||
          static_cast<Atom>(event.xclient.data.l[0]) != ping_atom) {
        continue;
      }
      const auto index = static_cast<std::size_t>(event.xclient.data.l[1]) - 1;
      if (index < sent.size() && !answered[index]) {
        answered[index] = std::chrono::duration<double, std::milli>(Clock::now() - sent[index]).count();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  XSelectInput(display, root, root_attributes.your_event_mask);
  std::vector<double> times;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // A ping sent 400 ms into a run of 1000 ms and never answered counts as 600 ms, so a frozen
    // window shows up as long times and not as missing ones.
    times.push_back(answered[i].value_or(std::chrono::duration<double, std::milli>(end - sent[i]).count()));
  }
  return times;
}

bool save_png(const WindowImage& image, const std::string& path) {
  if (image.pixels.empty()) return false;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  // The pixbuf borrows the image's memory without copying or freeing it, so the image must outlive
  // it. The row stride of width * 3 means rows without padding, as the vector holds them.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(image.pixels.data()),
                                               GDK_COLORSPACE_RGB, FALSE, 8, image.width, image.height,
                                               image.width * 3, nullptr, nullptr);
  // A folder that could not be created shows here as a failed save. The last null ends the list of
  // PNG options; the one before it declines the error details.
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

}  // namespace vek::test
