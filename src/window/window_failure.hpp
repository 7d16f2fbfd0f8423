#pragma once
// Why the window could not open, or why it ended and took the program with it: the codes
// of the errors that the entry reports when the program stops (their details say which
// display, which process).
#include <system_error>

#include "base/error.hpp"

namespace vek {

enum class WindowFailure {
  // No display to open the window on.
  no_display = 1,
  // The window or its web view could not be set up.
  not_set_up,
  // run() on a window that is no longer open.
  not_open,
  // The page's web process crashed or was ended: the window is blank and deaf.
  page_process_ended,
  // A command failed in a way that left no answer to give (out of memory).
  command_failed,
};

template <>
struct ErrorKind<WindowFailure> {
  static constexpr const char* name = "vek-window";
  static constexpr const char* descriptions[] = {"cannot open display", "the window could not be set up",
                                                 "the window is no longer open", "the page's web process ended",
                                                 "command failed"};
};
static_assert(std::size(ErrorKind<WindowFailure>::descriptions) ==
              static_cast<std::size_t>(WindowFailure::command_failed));

}  // namespace vek

template <>
struct std::is_error_code_enum<vek::WindowFailure> : std::true_type {};
