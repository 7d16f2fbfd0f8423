#include <string>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "commands/page_link.hpp"

namespace vek {

void handle_connect(AppState& state, PageLink& link, std::string_view port_name) {
  log_line("Connect to " + std::string(port_name));
  // Usually discovery has connected already and this finds the slot filled. The page is
  // told whatever happened; a failed open shows as unanswered requests later. The port is
  // the one discovery named as a VEK's.
  const bool opened_here = !state.device;
  [[maybe_unused]] const auto connected = Device::connect(state.device, port_name, {}, state.program_ending);
  if (opened_here && state.device) state.device->stop_motion_left_running();
  link.call_page(page::connected(port_name));
  start_motion_forwarder(state, link);
}

}  // namespace vek
