#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/outcome_calls.hpp"
#include "commands/page_calls.hpp"
#include "commands/page_link.hpp"

namespace vek {

void handle_read_settings(AppState& state, PageLink& link) {
  if (!state.device) {
    // The port did not open, or the device went before this: the page searches again
    // rather than wait for settings that nothing can read.
    link.call_page(page::device_gone());
    return;
  }
  const auto settings = state.device->read_settings();
  tell_settings_read(settings, state.device ? state.device->version : std::nullopt,
                     [&link](std::string_view script) { link.call_page(script); });
}

void handle_write_settings(AppState& state, PageLink& link, std::string_view json) {
  const auto settings = VekSettings::from_json(json);
  // The page only ever sends what it was given; anything else is dropped unsent.
  if (!settings) return;
  const bool written = state.device && state.device->write_settings(*settings).has_value();
  link.call_page(page::settings_result(written));
}

}  // namespace vek
