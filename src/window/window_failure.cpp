/*
 * Turns WindowFailure numbers into std::error_code values, each tied to the one category object
 * that window_category() builds with describe().
 */
#include "window/window_failure.hpp"

#include <string>

#include "base/error.hpp"

namespace vek {

namespace {

std::string describe(int value) {
  switch (static_cast<WindowFailure>(value)) {
    case WindowFailure::no_display:
      return "cannot open display";
    case WindowFailure::not_set_up:
      return "the window could not be set up";
    case WindowFailure::not_open:
      return "the window is no longer open";
    case WindowFailure::page_process_ended:
      return "the page's web process ended";
    case WindowFailure::command_failed:
      return "command failed";
  }
  // Reached for numbers outside the enum, such as 0, since its values start at 1.
  return "unknown window failure";
}

}  // namespace

const std::error_category& window_category() {
  // Categories compare by address, so this must stay a single static object.
  static const KindCategory category("vek-window", describe);
  return category;
}

std::error_code make_error_code(WindowFailure failure) { return {static_cast<int>(failure), window_category()}; }

}  // namespace vek
