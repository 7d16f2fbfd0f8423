/*
 * Gives LinkError values their message texts and makes them usable as std::error_code.
 */
#include "link/link_error.hpp"

#include <string>

#include "base/error.hpp"

namespace vek {

namespace {

std::string describe(int value) {
  switch (static_cast<LinkError>(value)) {
    case LinkError::timed_out:
      // The system's own words for a time-out, which the worker's log lines use.
      return "Operation timed out";
    case LinkError::no_reply:
      return "the VEK did not answer in time";
    case LinkError::link_closed:
      return "the link to the VEK has closed";
    case LinkError::unexpected_reply:
      return "the VEK's answer does not fit the request";
    case LinkError::unreadable_answer:
      return "the VEK's answer cannot be read";
    case LinkError::stopped:
      return "the program is ending";
  }
  return "unknown link error";
}

}  // namespace

const std::error_category& link_category() {
  // Categories compare by address, so every code must refer to this one object, built on first
  // use.
  static const KindCategory category("vek-link", describe);
  return category;
}

// std::error_code's converting constructor finds this by argument-dependent lookup, which lets a
// comparison such as error == LinkError::timed_out compile.
std::error_code make_error_code(LinkError error) { return {static_cast<int>(error), link_category()}; }

}  // namespace vek
