#include "link/read_failure.hpp"

#include <cerrno>

#include "link/link_error.hpp"

namespace vek {

ReadFailure classify_read_failure(const std::error_code& error) {
  if (error == LinkError::timed_out) return ReadFailure::idle;
  if (error.category() != std::system_category() && error.category() != std::generic_category()) {
    return ReadFailure::passing;
  }
  switch (error.value()) {
    // A hung-up USB serial port fails reads with EIO (the POSIX port reports a hang-up
    // seen by poll the same way), or ENXIO; a port whose node has gone with ENODEV or
    // ENOENT.
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOENT:
      return ReadFailure::gone;
    default:
      // EINTR, EAGAIN and whatever else: tried again after a pause.
      return ReadFailure::passing;
  }
}

}  // namespace vek
