#include "commands/device_presence.hpp"

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/page_calls.hpp"
#include "window/window.hpp"

namespace vek {

namespace {

void forget(AppState& state, Window& window) {
  log_line("Device on " + state.device->port_name() + " is gone");
  state.device.reset();
  state.motion_test_running = false;
  window.evaluate_script(page::device_gone());
}

}  // namespace

void forget_device_if_gone(AppState& state, Window& window) {
  if (state.device && state.device->link_closed()) forget(state, window);
}

void forget_gone_device(AppState& state, Window& window, std::uint64_t link_id) {
  if (state.device && state.device->link_id() == link_id) forget(state, window);
}

}  // namespace vek
