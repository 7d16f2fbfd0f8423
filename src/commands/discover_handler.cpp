#include <string>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "device/discovery.hpp"
#include "device/port_advice.hpp"
#include "commands/page_link.hpp"

namespace vek {

namespace {

// Tells the page the sentence about what stands between the user and the VEK (empty for
// none: port_problem_sentence) when it differs from what the page shows.
void show_port_problem(AppState& state, PageLink& link, const std::string& sentence) {
  if (sentence == state.port_problem) return;
  state.port_problem = sentence;
  link.call_page(page::port_problem(sentence));
}

}  // namespace

void handle_discover(AppState& state, PageLink& link) {
  const Discovery found =
      find_device_port(state.device, state.list_ports, state.discovery_memory, state.program_ending, {}, state.named_port);
  // "-" is what the page takes for "nothing found, ask again".
  const std::string port = found.port.value_or("-");
  log_line("port=" + port);
  link.call_page(page::discovered(port));
  link.call_page(page::enable_gun_motion_test(state.motion_test));
  show_port_problem(state, link, port_problem_sentence(found, state.vek_on_usb).value_or(""));
}

}  // namespace vek
