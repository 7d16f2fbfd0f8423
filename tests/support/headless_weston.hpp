#pragma once
// A Wayland compositor with no screen (Weston's headless back end) for one test, with a
// runtime folder of its own, so that a program can be run as on a Wayland desktop.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace vek::test {

class HeadlessWeston {
 public:
  // Starts the compositor; ready() says whether it came up.
  HeadlessWeston();
  ~HeadlessWeston();
  HeadlessWeston(const HeadlessWeston&) = delete;
  HeadlessWeston& operator=(const HeadlessWeston&) = delete;

  // Waits until the compositor's socket is there; false when it is not within the time.
  bool ready(std::chrono::milliseconds timeout);
  // What the compositor said, for a failure message.
  std::string log() const;
  // The environment entries that make a GTK program use this compositor (and no X).
  std::vector<std::string> client_environment() const;

 private:
  std::filesystem::path runtime_folder_;
  std::string socket_name_;
  std::unique_ptr<ChildProcess> weston_;
};

}  // namespace vek::test
