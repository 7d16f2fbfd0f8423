#include <string>

#include "main/app_state.hpp"
#include "main/diagnostics.hpp"
#include "main/page_call.hpp"
#include "main/window.hpp"
#include "vek/device/discovery.hpp"
#include "vek/device/handlers.hpp"

namespace vek {

void handle_discover(AppState& state, Window& window) {
  // "-" is what the page takes for "nothing found, ask again".
  const std::string port = find_device_port(state.device, state.list_ports).value_or("-");
  log_line("port=" + port);
  window.evaluate_script(page_call("discovered", {script_string_literal(port)}));
  window.evaluate_script(page_call("enable_gun_motion_test", {script_bool(state.motion_test)}));
}

}  // namespace vek
