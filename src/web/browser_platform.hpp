#pragma once
// What the browser edition's host asks of the browser: its serial ports (Web Serial), the
// page it shows, a timer and its clock. The browser's JavaScript implements it
// (platform/web_platform.js, reached through emscripten_platform.cpp), as window/gtk
// implements the desktop's window; each answer comes back to the WebHost.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vek {

// A serial port the browser has granted this page, as navigator.serial lists it.
struct BrowserPort {
  // The platform's number for the port: a port unplugged and plugged in again is another.
  int id = 0;
  // What getInfo() says of it: its USB identity, none for a port that is not on USB.
  std::optional<std::uint16_t> vendor_id;
  std::optional<std::uint16_t> product_id;
};

class BrowserPlatform {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~BrowserPlatform() = default;

  virtual Clock::time_point now() const = 0;
  // Opens the port at 115200 bit/s 8N1 without flow control and lets DTR and RTS down; the
  // outcome comes to WebHost::port_opened, and then what the port reads to
  // WebHost::received until WebHost::port_lost.
  virtual void open_port(int id) = 0;
  virtual void write_port(int id, std::span<const std::uint8_t> bytes) = 0;
  // Closes the port; nothing more comes from it.
  virtual void close_port(int id) = 0;
  // Runs the page call's script in the page.
  virtual void call_page(std::string_view script) = 0;
  // Wakes the host (WebHost::wake) at `at`, or soon after; a later call replaces an
  // earlier one.
  virtual void wake_at(Clock::time_point at) = 0;
  // Opens the browser's chooser of serial ports, with the VEK's USB identities as its
  // filter; a port chosen comes as a change of the granted ports.
  virtual void choose_port() = 0;
  // The page's Close: the ports are closed, and the tab is let go.
  virtual void close_page() = 0;
  // The page sent a word no host knows: the host has stopped.
  virtual void stop(std::string_view message) = 0;
};

}  // namespace vek
