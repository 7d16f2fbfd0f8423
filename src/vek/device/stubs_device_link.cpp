// Placeholders until the device link lands.
#include "main/app_state.hpp"
#include "vek/device/handlers.hpp"

namespace vek {
void Device::connect(DeviceSlot&, std::string_view) {}
void handle_connect(AppState&, Window&, std::string_view) {}
}  // namespace vek
