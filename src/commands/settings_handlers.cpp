#include "commands/app_state.hpp"
#include "base/diagnostics.hpp"
#include "commands/page_calls.hpp"
#include "window/window.hpp"
#include "commands/handlers.hpp"

namespace vek {

void handle_read_settings(AppState& state, Window& window) {
  if (!state.device) return;
  const auto settings = state.device->read_settings();
  // Without an answer the page keeps showing that it is waiting.
  if (!settings) return;
  log_line("settings=" + settings->to_string());
  window.evaluate_script(page::settings(settings->to_json()));
  if (state.device && state.device->version) {
    window.evaluate_script(page::version(*state.device->version));
  }
}

void handle_write_settings(AppState& state, Window& window, std::string_view json) {
  const auto settings = VekSettings::from_json(json);
  // The page only ever sends what it was given; anything else is dropped unsent.
  if (!settings) return;
  const bool written = state.device && state.device->write_settings(*settings).has_value();
  window.evaluate_script(page::settings_result(written));
}

}  // namespace vek
