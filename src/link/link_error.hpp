#pragma once
// Failures of the link to the device that are not the operating system's own errors: the
// codes of Errors, beside the system's errno values.
#include <system_error>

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
};

const std::error_category& link_category();
std::error_code make_error_code(LinkError error);

}  // namespace vek

template <>
struct std::is_error_code_enum<vek::LinkError> : std::true_type {};
