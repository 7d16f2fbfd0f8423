/*
 * Fills a buffer through repeated port reads, where a single time-out is enough to give up.
 */
#include "link/serial_port.hpp"

namespace vek {

Result<void> read_exact(SerialPort& port, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto result = port.read(buffer.subspan(filled));
    if (!result) return failure(result.error());
    filled += *result;
  }
  return {};
}

}  // namespace vek
