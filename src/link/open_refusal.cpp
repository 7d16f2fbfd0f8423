/*
 * Maps errno values to refusal kinds, once the code is known to hold an errno.
 */
#include "link/open_refusal.hpp"

#include <cerrno>

namespace vek {

std::optional<OpenRefusal> open_refusal(const std::error_code& reason) {
  // Other categories reuse the numbers: LinkError::timed_out is 1, which is EPERM on Linux and
  // would read as not_permitted.
  if (reason.category() != std::system_category() && reason.category() != std::generic_category()) {
    return std::nullopt;
  }
  switch (reason.value()) {
    case EACCES:
    case EPERM:
      return OpenRefusal::not_permitted;
    case EBUSY:
    case EWOULDBLOCK:
      return OpenRefusal::in_use;
    default:
      return std::nullopt;
  }
}

}  // namespace vek
