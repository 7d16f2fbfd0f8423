#pragma once
// Telling the user why a serial port was refused. Discovery retries every half second,
// so each port and reason is reported once per run, not on every attempt.
#include <optional>
#include <string>
#include <string_view>

namespace vek {

// What the user can do about an open refused with this errno: EACCES (permission) and
// EBUSY/EWOULDBLOCK (in use). None for other errors, which are not refusals.
std::optional<std::string> refused_open_hint(int error_number, std::string_view owner_group);

// The group that owns the port's device file; "dialout" when it cannot be found.
std::string port_owner_group(const std::string& port_name);

// Writes "Cannot open <port>: <error text>. <hint>" on standard error the first time this
// port is refused for this reason; does nothing for errors that are not refusals.
// Returns whether a line was written.
bool report_refused_open(const std::string& port_name, int error_number);

}  // namespace vek
