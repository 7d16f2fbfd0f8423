/*
 * Fills a buffer from partial port reads, giving up at the first error.
 */
#include "vek/device/serial_port.hpp"

namespace vek {

PortError PortError::timed_out() { return {PortErrorKind::timed_out, "Operation timed out"}; }

std::optional<PortError> read_exact(SerialPort& port, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // After 3 of 7 bytes, the next read gets the remaining 4.
    auto result = port.read(buffer.subspan(filled));
    if (auto* error = std::get_if<PortError>(&result)) return std::move(*error);
    filled += std::get<std::size_t>(result);
  }
  return std::nullopt;
}

}  // namespace vek
