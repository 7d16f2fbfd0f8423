#include <string>

#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/outcome_calls.hpp"
#include "device/discovery.hpp"
#include "device/port_advice.hpp"
#include "commands/page_link.hpp"

namespace vek {

void handle_discover(AppState& state, PageLink& link) {
  const Discovery found = find_device_port(state.device, state.list_ports, state.discovery_memory,
                                           state.program_ending, {}, state.named_port);
  tell_discovery(found, state.motion_test, port_problem_sentence(found, state.vek_on_usb), state.port_problem,
                 [&link](std::string_view script) { link.call_page(script); });
}

}  // namespace vek
