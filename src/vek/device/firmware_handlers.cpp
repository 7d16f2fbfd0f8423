#include <string>
#include <string_view>
#include <system_error>

#include "main/app_state.hpp"
#include "main/page_call.hpp"
#include "main/window.hpp"
#include "vek/device/firmware_file.hpp"
#include "vek/device/firmware_search.hpp"
#include "vek/device/handlers.hpp"

namespace vek {

namespace {

void report_progress(Window& window, const FirmwareFile& image) {
  window.evaluate_script(page_call(
      "firmware_progress", {std::to_string(image.position), std::to_string(image.total), "null"}));
}

// The page shows "Error writing firmware: " followed by the word, and stops asking for
// chunks, so the update ends there.
void report_error(Window& window, std::string_view reason) {
  window.evaluate_script(page_call("firmware_error", {script_string_literal(reason)}));
}

std::string_view open_failure_reason(std::error_code error) {
  if (error == std::errc::file_too_large) return "too_large";
  return "cannot_open";
}

}  // namespace

void handle_firmware_start_update(AppState& state, Window& window) {
  const auto image_path = find_firmware_file();
  if (!image_path) {
    window.evaluate_script("vek.firmware_error('not_available')");
    return;
  }
  FirmwareFile& image = window.user_data();
  if (const std::error_code error = image.open(*image_path)) {
    report_error(window, open_failure_reason(error));
    return;
  }
  report_progress(window, image);
  if (state.device) state.device->firmware_begin(image.total);
}

void handle_firmware_next(AppState& state, Window& window) {
  FirmwareFile& image = window.user_data();
  const FirmwareFile::Chunk chunk = image.next_chunk();
  if (chunk.error) {
    // Reporting the unchanged position would make the page ask for the same chunk again
    // at once, for ever; the update ends here instead.
    report_error(window, "read_failed");
    return;
  }
  if (!chunk.bytes.empty() && state.device) state.device->firmware_write(chunk.bytes);
  report_progress(window, image);
}

void handle_firmware_end(AppState& state, Window&) {
  if (state.device) state.device->firmware_end();
}

}  // namespace vek
