#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/device_presence.hpp"
#include "commands/handlers.hpp"
#include "commands/motion_forwarder.hpp"
#include "text/sentences.hpp"
#include "commands/page_link.hpp"

namespace vek {

void handle_test_accel(AppState& state, PageLink& link) {
  if (!state.device) return;
  // A test stopped a moment ago is complete before the next one starts.
  complete_readings(state, link);
  state.readings.start(std::chrono::steady_clock::now(), std::chrono::system_clock::now());
  state.motion_test_running = state.device->set_motion_test(true);
}

void handle_test_accel_stop(AppState& state, PageLink& link) {
  if (!state.device) return;
  // Refused once the program ends: the stop on its way out is then the test's.
  if (state.device->set_motion_test(false)) state.motion_test_running = false;
  state.readings.stop(std::chrono::steady_clock::now());
  // The AppState outlives the command thread, which runs nothing once the program ends.
  link.run_after(kReadingsSettle, [&state](PageLink& later) { complete_readings(state, later); });
}

void end_motion_test_before_exit(AppState& state) {
  if (state.device && state.motion_test_running) {
    state.device->stop_motion_test_at_exit();
    state.motion_test_running = false;
    state.readings.stop(std::chrono::steady_clock::now());
    // Nothing answers the stop, so the worker is asked to end after it: it writes the
    // requests in order, so its end means the stop is on the line.
    state.device->send_request(Message::request(ID_STOP_WORKER));
    [[maybe_unused]] const bool written = state.device->wait_link_closed(kMotionStopBeforeExit);
  }
  complete_readings_before_exit(state);
}

namespace {

// The forwarder on its way into its thread. Should the thread never start, the forwarder
// is destroyed here, on the command thread, and gives the motion receiver back to its
// Device (a later "connect:" can try again) instead of closing the channel under the worker.
class ForwarderHandoff {
 public:
  ForwarderHandoff(std::unique_ptr<MotionForwarder> forwarder, std::function<void(Receiver<Message>)> give_back)
      : forwarder_(std::move(forwarder)), give_back_(std::move(give_back)) {}
  ForwarderHandoff(ForwarderHandoff&&) = default;
  ForwarderHandoff& operator=(ForwarderHandoff&&) = delete;
  ~ForwarderHandoff() {
    if (forwarder_) give_back_(std::move(forwarder_->motion_receiver));
  }

  // On the new thread: runs the forwarder, which is the thread's from now on.
  void operator()() noexcept {
    const std::unique_ptr<MotionForwarder> forwarder = std::move(forwarder_);
    try {
      forwarder->run();
    } catch (const std::exception& error) {
      // Out of memory is the only way here; end this thread alone rather than the program.
      log_error_line(sentence(Sentence::forwarding_ended, {{"reason", error.what()}}));
    }
  }

 private:
  std::unique_ptr<MotionForwarder> forwarder_;
  std::function<void(Receiver<Message>)> give_back_;
};

}  // namespace

void start_motion_forwarder(AppState& state, PageLink& link) {
  if (!state.device) return;
  Device& device = *state.device;
  std::optional<Receiver<Message>> receiver = device.take_motion_receiver();
  if (!receiver) return;  // this device has its forwarder already

  // The device's going is work for the command thread, which runs nothing once the program
  // ends; the entry keeps the AppState longer than that.
  auto forwarder = std::make_unique<MotionForwarder>(
      std::move(*receiver), link.page_poster(), link.command_poster(),
      [&state, link_id = device.link_id()](PageLink& later) { forget_gone_device(state, later, link_id); },
      state.readings.report_sender());
  try {
    // Nobody joins the thread: it ends when its worker closes the motion channel, or
    // with the process.
    std::thread(ForwarderHandoff(std::move(forwarder), [&device](Receiver<Message> back) {
      device.put_back_motion_receiver(std::move(back));
    })).detach();
  } catch (const std::system_error& error) {
    log_error_line(sentence(Sentence::cannot_start_forwarding, {{"reason", error.what()}}));
  }
}

}  // namespace vek
