#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/device_presence.hpp"
#include "commands/handlers.hpp"
#include "commands/motion_forwarder.hpp"
#include "window/window.hpp"

namespace vek {

void handle_test_accel(AppState& state, Window&) {
  if (!state.device) return;
  state.device->set_motion_test(true);
  state.motion_test_running = true;
}

void handle_test_accel_stop(AppState& state, Window&) {
  if (!state.device) return;
  state.device->set_motion_test(false);
  state.motion_test_running = false;
}

void stop_motion_test_before_exit(AppState& state) {
  if (!state.device || !state.motion_test_running) return;
  state.device->set_motion_test(false);
  state.motion_test_running = false;
  // Nothing answers the stop, so the worker is asked to end after it: it writes the
  // requests in order, so its end means the stop is on the line.
  state.device->send_request(Message::request(ID_STOP_WORKER));
  [[maybe_unused]] const bool written = state.device->wait_link_closed(kMotionStopBeforeExit);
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
  if (!state.device) return;
  Device& device = *state.device;
  std::optional<Receiver<Message>> receiver = device.take_motion_receiver();
  if (!receiver) return;  // this device has its forwarder already

  // The posted work runs on the window's thread while the window lives, and the entry
  // keeps the AppState longer than the window.
  auto forwarder = std::make_unique<MotionForwarder>(
      std::move(*receiver), window.cross_thread_handle(),
      [&state, link_id = device.link_id()](Window& on_window) { forget_gone_device(state, on_window, link_id); });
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
    device.put_back_motion_receiver(std::move(forwarder->motion_receiver));
    log_error_line(std::string("Cannot start gun motion forwarding: ") + error.what());
  }
}

}  // namespace vek
