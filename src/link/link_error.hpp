#pragma once
// Failures of the link to the device that are not the operating system's own errors: the
// codes of Errors, beside the system's errno values.
#include <system_error>

#include "base/error.hpp"

namespace vek {

enum class LinkError {
  // A port read that received nothing within its time-out.
  timed_out = 1,
  // A request whose answer did not come within its deadline.
  no_reply,
  // The worker has ended (the device is gone or was stopped): nothing more can arrive.
  link_closed,
  // An answer came, but not one that the request can use.
  unexpected_reply,
  // The request's own answer came, in a form this program cannot read.
  unreadable_answer,
  // The program is ending: the request was given up (or never sent) without its answer.
  stopped,
  // This program still has the port open (a worker it let go is closing it): not opened
  // a second time, and no other program's doing.
  port_closing,
};

template <>
struct ErrorKind<LinkError> {
  static constexpr const char* name = "vek-link";
  // A time-out in the system's own words, which the worker's log lines use.
  static constexpr const char* descriptions[] = {
      "Operation timed out", "the VEK did not answer in time", "the link to the VEK has closed",
      "the VEK's answer does not fit the request", "the VEK's answer cannot be read", "the program is ending",
      "this program is still closing the port"};
};
static_assert(std::size(ErrorKind<LinkError>::descriptions) == static_cast<std::size_t>(LinkError::port_closing));

}  // namespace vek

template <>
struct std::is_error_code_enum<vek::LinkError> : std::true_type {};
