#include <string>
#include <string_view>
#include <system_error>

#include "commands/app_state.hpp"
#include "commands/firmware_user_data.hpp"
#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "device/firmware_search.hpp"
#include "text/sentences.hpp"
#include "window/window.hpp"

namespace vek {

namespace {

void report_progress(Window& window, const FirmwareFile& image) {
  window.evaluate_script(page::firmware_progress(image.position, image.total, nullptr));
}

// The page shows "Error writing firmware: " followed by the error's sentence, and stops
// asking for chunks, so the update ends there. It is told the sentence's name after
// "firmware_": the word "not_available" for the first.
void report_error(Window& window, Sentence error) {
  constexpr std::string_view kPrefix = "firmware_";
  window.evaluate_script(page::firmware_error(sentence_name(error).substr(kPrefix.size())));
}

Sentence open_failure(const Error& error) {
  if (error == std::errc::file_too_large) return Sentence::firmware_too_large;
  return Sentence::firmware_cannot_open;
}

// The Device that got this update's begin message, while the slot still holds it.
Device* updated_device(AppState& state, const FirmwareUserData& update) {
  if (!state.device || !update.update_link || state.device->link_id() != *update.update_link) return nullptr;
  return &*state.device;
}

}  // namespace

void handle_firmware_start_update(AppState& state, Window& window) {
  const auto image_path = find_firmware_file();
  if (!image_path) {
    report_error(window, Sentence::firmware_not_available);
    return;
  }
  FirmwareUserData& update = firmware_user_data(window);
  FirmwareFile& image = update.image;
  if (auto opened = image.open(*image_path); !opened) {
    report_error(window, open_failure(opened.error()));
    return;
  }
  update.update_link.reset();
  report_progress(window, image);
  if (state.device) {
    update.update_link = state.device->link_id();
    state.device->firmware_begin(image.total);
  }
}

void handle_firmware_next(AppState& state, Window& window) {
  FirmwareUserData& update = firmware_user_data(window);
  FirmwareFile& image = update.image;
  // Before any image was opened there is nothing to send and nobody to send it to: the
  // unchanged (empty) position is reported, which ends the page's asking.
  if (!image.file) {
    report_progress(window, image);
    return;
  }
  Device* device = updated_device(state, update);
  if (device == nullptr) {
    report_error(window, Sentence::firmware_device_gone);
    return;
  }
  const auto chunk = image.next_chunk();
  if (!chunk) {
    // Reporting the unchanged position would make the page ask for the same chunk again
    // at once, for ever; the update ends here instead.
    report_error(window, Sentence::firmware_read_failed);
    return;
  }
  if (!chunk->empty()) device->firmware_write(*chunk);
  report_progress(window, image);
}

void handle_firmware_end(AppState& state, Window& window) {
  Device* device = updated_device(state, firmware_user_data(window));
  if (device == nullptr) {
    report_error(window, Sentence::firmware_device_gone);
    return;
  }
  device->firmware_end();
}

}  // namespace vek
