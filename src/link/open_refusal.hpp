#pragma once
// Why the system refused to open a serial port, where the user can do something about it:
// the one classification from which both the line on standard error and the sentence in
// the window are worded (device/port_advice).
#include <optional>
#include <system_error>

namespace vek {

enum class OpenRefusal {
  // EACCES, EPERM: this user may not open the port.
  not_permitted,
  // EBUSY (the kernel's exclusive mode), EWOULDBLOCK (another program's advisory lock):
  // another program holds the port.
  in_use,
};

// None for every other failure (the port vanished, no such device): no refusal, nothing
// the user could fix.
std::optional<OpenRefusal> open_refusal(const std::error_code& reason);

}  // namespace vek
