// Placeholders until discovery and settings land.
#include "main/app_state.hpp"
#include "vek/device/handlers.hpp"

namespace vek {
std::optional<VekSettings> Device::read_settings() { return std::nullopt; }
bool Device::write_settings(VekSettings) { return false; }
void handle_discover(AppState&, Window&) {}
void handle_read_settings(AppState&, Window&) {}
void handle_write_settings(AppState&, Window&, std::string_view) {}
}  // namespace vek
