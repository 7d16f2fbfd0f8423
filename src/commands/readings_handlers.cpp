// Saving what a motion test showed: through the desktop's save dialog ("save_readings"),
// or after every test into the file that --readings names.
#include <filesystem>
#include <string>

#include "base/diagnostics.hpp"
#include "base/file_replacement.hpp"
#include "base/quoted_text.hpp"
#include "commands/app_state.hpp"
#include "commands/handlers.hpp"
#include "commands/page_calls.hpp"
#include "text/sentences.hpp"
#include "commands/page_link.hpp"

namespace vek {

namespace {

// Written whole or not at all; one line on standard output says which.
Result<void> write_readings(const MotionReadings& readings, const std::string& path) {
  auto written = replace_file(path, readings_csv(readings));
  if (!written) {
    log_line("Readings not saved to " + escaped_text(path, QuotedFor::diagnostics) + ": " + written.error().message());
  } else {
    log_line("Readings saved to " + escaped_text(path, QuotedFor::diagnostics));
  }
  return written;
}

// The same, and the page says which.
void write_readings(PageLink& link, const MotionReadings& readings, const std::string& path) {
  if (auto written = write_readings(readings, path); !written) {
    link.call_page(page::readings_saved(false, written.error().message()));
    return;
  }
  link.call_page(page::readings_saved(true, std::filesystem::path(path).filename().string()));
}

}  // namespace

void complete_readings(AppState& state, PageLink& link) {
  if (!state.readings.complete()) return;
  if (state.readings_file) write_readings(link, *state.readings.last_completed(), *state.readings_file);
}

void complete_readings_before_exit(AppState& state) {
  // Without a file to write nothing waits for the reports on their way.
  if (!state.readings_file) return;
  if (const auto complete_at = state.readings.complete_at()) state.readings.take_arrived(*complete_at);
  if (!state.readings.complete()) return;
  [[maybe_unused]] const auto written = write_readings(*state.readings.last_completed(), *state.readings_file);
}

void handle_save_readings(AppState& state, PageLink& link) {
  // Asked for the moment the test ended: the reports on their way then are in by now.
  complete_readings(state, link);
  const auto& readings = state.readings.last_completed();
  if (!readings) return;
  // The folder left empty: the platform starts in the user's documents folder.
  link.ask_where_to_save(
      {.title = sentence(Sentence::save_readings_title), .folder = "", .name = readings_file_name(readings->started_at)},
      [readings = *readings](PageLink& later, std::optional<std::string> path) {
        // Cancelled: nothing is written, nothing said.
        if (path) write_readings(later, readings, *path);
      });
}

}  // namespace vek
