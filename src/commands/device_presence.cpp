/*
 * Empties the device slot through one shared step, behind two checks: a closed link, or a matching
 * link id.
 */
#include "commands/device_presence.hpp"

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/page_calls.hpp"
#include "commands/page_link.hpp"

namespace vek {

namespace {

void forget(AppState& state, PageLink& link) {
  // Logged first, because the port name comes from the Device that the reset destroys.
  log_line("Device on " + state.device->port_name() + " is gone");
  state.device.reset();
  state.motion_test_running = false;
  link.call_page(page::device_gone());
}

}  // namespace

void forget_device_if_gone(AppState& state, PageLink& link) {
  if (state.device && state.device->link_closed()) forget(state, link);
}

void forget_gone_device(AppState& state, PageLink& link, std::uint64_t link_id) {
  if (state.device && state.device->link_id() == link_id) forget(state, link);
}

}  // namespace vek
