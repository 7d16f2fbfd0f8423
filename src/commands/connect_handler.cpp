#include <string>

#include "commands/outcome_calls.hpp"
#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "commands/page_link.hpp"
#include "device/discovery.hpp"

namespace vek {

void handle_connect(AppState& state, PageLink& link, std::string_view port_name) {
  say_connecting(port_name);
  // Usually discovery has connected already and this finds the slot filled; otherwise the
  // port is asked as discovery asks one, and kept only as a VEK. The page is told whatever
  // happened; an empty slot shows as the device gone when the settings are asked for.
  [[maybe_unused]] const bool connected = connect_vek(state.device, std::string(port_name), state.program_ending);
  link.call_page(page::connected(port_name));
  start_motion_forwarder(state, link);
}

}  // namespace vek
