#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/outcome_calls.hpp"
#include "commands/page_link.hpp"

namespace vek {

namespace {
// The Device answers at once: each command has ended by the time it returns.
void nothing_after(std::monostate) {}
}  // namespace

void handle_read_settings(AppState& state, PageLink& link) {
  read_settings_command(state.device ? &*state.device : nullptr,
                        [&link](std::string_view script) { link.call_page(script); }, nothing_after);
}

void handle_write_settings(AppState& state, PageLink& link, std::string_view json) {
  write_settings_command(state.device ? &*state.device : nullptr, json,
                         [&link](std::string_view script) { link.call_page(script); }, nothing_after);
}

}  // namespace vek
