#include <variant>

#include "main/app_state.hpp"
#include "main/diagnostics.hpp"
#include "main/page_call.hpp"
#include "main/window.hpp"
#include "vek/device/handlers.hpp"

namespace vek {

void handle_read_settings(AppState& state, Window& window) {
  if (!state.device) return;
  const std::optional<VekSettings> settings = state.device->read_settings();
  // Without an answer the page keeps showing that it is waiting.
  if (!settings) return;
  log_line("settings=" + settings->to_string());
  window.evaluate_script(page_call("settings", {script_string_literal(settings->to_json())}));
  if (state.device && state.device->version) {
    window.evaluate_script(page_call("version", {script_string_literal(*state.device->version)}));
  }
}

void handle_write_settings(AppState& state, Window& window, std::string_view json) {
  const std::variant<VekSettings, std::string> parsed = VekSettings::from_json(json);
  const VekSettings* settings = std::get_if<VekSettings>(&parsed);
  // The page only ever sends what it was given; anything else is dropped unsent.
  if (!settings) return;
  const bool written = state.device && state.device->write_settings(*settings);
  window.evaluate_script(page_call("settings_result", {script_bool(written)}));
}

}  // namespace vek
