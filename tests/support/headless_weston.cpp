/*
 * Runs Weston as a child process in a temporary runtime folder that holds its socket and log. The
 * constructor may return before the socket exists, so call ready() before starting a client with
 * client_environment().
 */
#include "support/headless_weston.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vek::test {

namespace {

constexpr char kWeston[] = "/usr/bin/weston";

std::filesystem::path make_runtime_folder() {
  std::string pattern = "/tmp/vek-wayland-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Wayland clients refuse a runtime folder that others may enter.
  ::chmod(pattern.c_str(), 0700);
  return pattern;
}

}  // namespace

HeadlessWeston::HeadlessWeston()
    : runtime_folder_(make_runtime_folder()), socket_name_("wayland-vek-" + std::to_string(::getpid())) {
  ChildOptions options;
  options.arguments = {"--backend=headless-backend.so", "--socket=" + socket_name_, "--idle-time=0",
                       "--no-config", "--log=" + (runtime_folder_ / "weston.log").string()};
  options.without_display = true;
  options.environment = {"XDG_RUNTIME_DIR=" + runtime_folder_.string()};
  weston_ = std::make_unique<ChildProcess>(kWeston, options);
}

HeadlessWeston::~HeadlessWeston() {
  weston_.reset();  // killed, and its own clients leave with its socket
  std::error_code ignored;
  // Done after the compositor has gone, since it uses these files; the error_code form reports a
  // failed removal without throwing from the destructor.
  std::filesystem::remove_all(runtime_folder_, ignored);
}

bool HeadlessWeston::ready(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(runtime_folder_ / socket_name_)) return true;
    // A zero wait just polls, so a compositor that fails at start-up is reported early instead of
    // after the whole time-out.
    if (weston_->wait(std::chrono::milliseconds(0))) return false;  // it ended
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string HeadlessWeston::log() const {
  std::ifstream file(runtime_folder_ / "weston.log");
  std::ostringstream text;
  text << file.rdbuf() << weston_->standard_error();
  return text.str();
}

// Clients look up WAYLAND_DISPLAY inside XDG_RUNTIME_DIR, so the two must be passed together.
std::vector<std::string> HeadlessWeston::client_environment() const {
  return {"XDG_RUNTIME_DIR=" + runtime_folder_.string(), "WAYLAND_DISPLAY=" + socket_name_, "GDK_BACKEND=wayland"};
}

}  // namespace vek::test
