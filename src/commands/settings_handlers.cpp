#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "link/link_error.hpp"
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
  if (!settings) {
    // The page asks again (a frame lost on the cable) and, if that goes on, tells the
    // user what to do: a VEK that answers what this program cannot read is not a silent
    // one. A device that has gone is told after the command instead.
    if (settings.error() == LinkError::unreadable_answer) {
      log_line("Settings not read: " + settings.error().message());
      link.call_page(page::settings_unreadable());
    } else if (settings.error() != LinkError::link_closed) {
      link.call_page(page::settings_unanswered());
    }
    return;
  }
  log_line("settings=" + settings->to_string());
  link.call_page(page::settings(settings->to_json()));
  if (state.device && state.device->version) {
    link.call_page(page::version(*state.device->version));
  }
}

void handle_write_settings(AppState& state, PageLink& link, std::string_view json) {
  const auto settings = VekSettings::from_json(json);
  // The page only ever sends what it was given; anything else is dropped unsent.
  if (!settings) return;
  const bool written = state.device && state.device->write_settings(*settings).has_value();
  link.call_page(page::settings_result(written));
}

}  // namespace vek
