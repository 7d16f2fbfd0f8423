#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "main/app_state.hpp"
#include "main/diagnostics.hpp"
#include "main/window.hpp"
#include "vek/device/handlers.hpp"
#include "vek/device/motion_forwarder.hpp"

namespace vek {

void handle_test_accel(AppState& state, Window&) {
  if (state.device) state.device->set_motion_test(true);
}

void handle_test_accel_stop(AppState& state, Window&) {
  if (state.device) state.device->set_motion_test(false);
}

namespace {

void run_forwarder(std::unique_ptr<MotionForwarder> forwarder) noexcept {
  try {
    forwarder->run();
  } catch (const std::exception& error) {
    // Out of memory is the only way here; end this thread alone rather than the program.
    log_error_line(std::string("Gun motion forwarding ended: ") + error.what());
  }
}

}  // namespace

void start_motion_forwarder(AppState& state, Window& window) {
  if (!state.device || !state.device->motion_receiver) return;
  Device& device = *state.device;

  auto forwarder = std::make_unique<MotionForwarder>(std::move(*device.motion_receiver),
                                                     window.cross_thread_handle());
  device.motion_receiver.reset();
  // The new thread owns the forwarder once it exists; should it fail to start, the
  // forwarder is still here to give the receiver back.
  MotionForwarder* handed_over = forwarder.get();
  try {
    // Nobody joins the thread: it ends when its worker closes the motion channel, or
    // with the process.
    std::thread([handed_over] { run_forwarder(std::unique_ptr<MotionForwarder>(handed_over)); }).detach();
    [[maybe_unused]] MotionForwarder* owned_by_thread = forwarder.release();
  } catch (const std::system_error& error) {
    // No thread, so no forwarder: give the receiver back so that a later "connect:"
    // can try again, instead of closing the channel under the worker.
    device.motion_receiver.emplace(std::move(forwarder->motion_receiver));
    log_error_line(std::string("Cannot start gun motion forwarding: ") + error.what());
  }
}

}  // namespace vek
