#include <string>
#include <string_view>
#include <system_error>

#include "commands/app_state.hpp"
#include "commands/firmware_user_data.hpp"
#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "device/firmware_search.hpp"
#include "window/window.hpp"

namespace vek {

namespace {

void report_progress(Window& window, const FirmwareFile& image) {
  window.evaluate_script(page::firmware_progress(image.position, image.total));
}

// The page shows "Error writing firmware: " followed by the word, and stops asking for
// chunks, so the update ends there.
void report_error(Window& window, std::string_view reason) {
  window.evaluate_script(page::firmware_error(reason));
}

std::string_view open_failure_reason(const std::error_code& error) {
  if (error == std::errc::file_too_large) return "too_large";
  return "cannot_open";
}

}  // namespace

void handle_firmware_start_update(AppState& state, Window& window) {
  const auto image_path = find_firmware_file();
  if (!image_path) {
    report_error(window, "not_available");
    return;
  }
  FirmwareFile& image = firmware_file(window);
  if (auto opened = image.open(*image_path); !opened) {
    report_error(window, open_failure_reason(opened.error()));
    return;
  }
  report_progress(window, image);
  if (state.device) state.device->firmware_begin(image.total);
}

void handle_firmware_next(AppState& state, Window& window) {
  FirmwareFile& image = firmware_file(window);
  const auto chunk = image.next_chunk();
  if (!chunk) {
    // Reporting the unchanged position would make the page ask for the same chunk again
    // at once, for ever; the update ends here instead.
    report_error(window, "read_failed");
    return;
  }
  if (!chunk->empty() && state.device) state.device->firmware_write(*chunk);
  report_progress(window, image);
}

void handle_firmware_end(AppState& state, Window&) {
  if (state.device) state.device->firmware_end();
}

}  // namespace vek
