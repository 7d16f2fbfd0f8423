#include <string>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "commands/port_problem.hpp"
#include "device/discovery.hpp"
#include "window/window.hpp"

namespace vek {

void handle_discover(AppState& state, Window& window) {
  const Discovery found = find_device_port(state.device, state.list_ports);
  // "-" is what the page takes for "nothing found, ask again".
  const std::string port = found.port.value_or("-");
  log_line("port=" + port);
  window.evaluate_script(page::discovered(port));
  window.evaluate_script(page::enable_gun_motion_test(state.motion_test));
  show_port_problem(state, window, port_problem_sentence(found, state.vek_on_usb).value_or(""));
}

}  // namespace vek
