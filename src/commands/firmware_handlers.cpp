#include <string>
#include <string_view>
#include <system_error>

#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "device/firmware_search.hpp"
#include "text/sentences.hpp"
#include "commands/page_link.hpp"

namespace vek {

namespace {

void report_progress(PageLink& link, const FirmwareFile& image) {
  link.call_page(page::firmware_progress(image.position, image.total, nullptr));
}

// The page shows "Error writing firmware: " followed by the error's sentence, and stops
// asking for chunks, so the update ends there. It is told the sentence's name after
// "firmware_": the word "not_available" for the first.
void report_error(PageLink& link, Sentence error) {
  constexpr std::string_view kPrefix = "firmware_";
  link.call_page(page::firmware_error(sentence_name(error).substr(kPrefix.size())));
}

Sentence open_failure(const Error& error) {
  if (error == std::errc::file_too_large) return Sentence::firmware_too_large;
  return Sentence::firmware_cannot_open;
}

// The Device that got this update's begin message, while the slot still holds it.
Device* updated_device(AppState& state) {
  if (!state.device || !state.firmware_link || state.device->link_id() != *state.firmware_link) return nullptr;
  return &*state.device;
}

}  // namespace

void handle_firmware_start_update(AppState& state, PageLink& link) {
  const auto image_path = find_firmware_file();
  if (!image_path) {
    report_error(link, Sentence::firmware_not_available);
    return;
  }
  FirmwareFile& image = state.firmware_file;
  if (auto opened = image.open(*image_path); !opened) {
    report_error(link, open_failure(opened.error()));
    return;
  }
  state.firmware_link.reset();
  report_progress(link, image);
  if (state.device) {
    state.firmware_link = state.device->link_id();
    state.device->firmware_begin(image.total);
  }
}

void handle_firmware_next(AppState& state, PageLink& link) {
  FirmwareFile& image = state.firmware_file;
  // Before any image was opened there is nothing to send and nobody to send it to: the
  // unchanged (empty) position is reported, which ends the page's asking.
  if (!image.file) {
    report_progress(link, image);
    return;
  }
  Device* device = updated_device(state);
  if (device == nullptr) {
    report_error(link, Sentence::firmware_device_gone);
    return;
  }
  const auto chunk = image.next_chunk();
  if (!chunk) {
    // Reporting the unchanged position would make the page ask for the same chunk again
    // at once, for ever; the update ends here instead.
    report_error(link, Sentence::firmware_read_failed);
    return;
  }
  if (!chunk->empty()) device->firmware_write(*chunk);
  report_progress(link, image);
}

void handle_firmware_end(AppState& state, PageLink& link) {
  Device* device = updated_device(state);
  if (device == nullptr) {
    report_error(link, Sentence::firmware_device_gone);
    return;
  }
  device->firmware_end();
}

}  // namespace vek
