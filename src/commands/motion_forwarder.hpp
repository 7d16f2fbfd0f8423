#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "link/channel.hpp"
#include "link/message.hpp"
#include "window/window.hpp"

namespace vek {

// Carries motion reports from the device's worker to the page. It runs on a thread
// of its own and owns both ends it uses, so nothing else needs to outlive it.
class MotionForwarder {
 public:
  // Runs on the window's thread for each report shown, with when the forwarder took it
  // from the channel (the motion test's readings are kept from these).
  using ReportSink = std::function<void(std::string report, std::chrono::steady_clock::time_point received_at)>;

  // on_closed is posted to the window's thread once the channel has closed.
  MotionForwarder(Receiver<Message> motion_receiver, std::shared_ptr<WindowPoster> view_handle,
                  WindowWork on_closed = {}, ReportSink on_report = {});

  // Posts a vek.gun_motion call for each report, in arrival order, until the motion
  // channel closes (its worker has ended) and every report queued before that was passed
  // on; then posts on_closed.
  void run();

  Receiver<Message> motion_receiver;
  std::shared_ptr<WindowPoster> view_handle;
  WindowWork on_closed;
  std::shared_ptr<const ReportSink> on_report;  // shared by every posted report
};

}  // namespace vek
