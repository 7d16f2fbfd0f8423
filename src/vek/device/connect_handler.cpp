#include <string>

#include "main/app_state.hpp"
#include "main/diagnostics.hpp"
#include "main/page_call.hpp"
#include "main/window.hpp"
#include "vek/device/handlers.hpp"

namespace vek {

void handle_connect(AppState& state, Window& window, std::string_view port_name) {
  log_line("Connect to " + std::string(port_name));
  // Usually discovery has connected already and this finds the slot filled.
  Device::connect(state.device, port_name);
  // The page is told whatever happened; a failed open shows as unanswered requests later.
  window.evaluate_script(page_call("connected", {script_string_literal(port_name)}));
  start_motion_forwarder(state, window);
}

}  // namespace vek
