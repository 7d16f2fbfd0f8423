#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/motion_readings.hpp"
#include "commands/page_link.hpp"
#include "link/channel.hpp"
#include "link/message.hpp"
#include "window/window.hpp"

namespace vek {

// Carries motion reports from the device's worker to the page. It runs on a thread
// of its own and owns both ends it uses, so nothing else needs to outlive it.
class MotionForwarder {
 public:
  // Each report is posted to the page (WindowPoster::post_script), and on_closed to the
  // command thread once the channel has closed. Each report is also handed to `readings`,
  // with when the forwarder took it from the channel (the motion test's readings are kept
  // from these).
  MotionForwarder(Receiver<Message> motion_receiver, std::shared_ptr<WindowPoster> view_handle,
                  std::shared_ptr<CommandPoster> commands = nullptr, CommandWork on_closed = {},
                  std::optional<ReportHandover> readings = std::nullopt);

  // Posts a vek.gun_motion call for each report, in arrival order, until the motion
  // channel closes (its worker has ended) and every report queued before that was passed
  // on; then posts on_closed.
  void run();

  Receiver<Message> motion_receiver;
  std::shared_ptr<WindowPoster> view_handle;
  std::shared_ptr<CommandPoster> commands;
  CommandWork on_closed;
  std::optional<ReportHandover> readings;
};

}  // namespace vek
