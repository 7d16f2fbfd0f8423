#pragma once
// Telling the user on standard error why a port with a VEK behind it was refused.
// Discovery retries every half second, so each port and refusal is reported once per run.
#include <string>

#include "base/error.hpp"
#include "link/port_refusal.hpp"

namespace vek {

// What the user can do about the refusal.
std::string refused_port_hint(PortRefusal refusal, const std::string& owner_group);

// Writes "Cannot open <port>: <the system's reason>. <hint>" on standard error the first
// time this port is refused for this reason; does nothing for failures that are no
// refusal. Returns whether a line was written.
bool report_refused_port(const std::string& port_name, const Error& reason);

}  // namespace vek
