#pragma once
// Who may open a serial port: the group that owns its device file, which a user joins to
// be let in.
#include <string>

namespace vek {

// The group that owns the port's device file; "dialout", the usual owner of serial ports,
// when it cannot be found.
std::string port_owner_group(const std::string& port_name);

}  // namespace vek
