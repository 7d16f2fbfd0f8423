#pragma once
// What the user is told about a port on the VEK's bridge that cannot be reached, or a board
// there that is no VEK, and what to do about it: the window's sentence, the line on
// standard error, the advice for a program started with sudo, and the part of --help that
// shows them. Each is worded from the one classification of the refusal
// (link/open_refusal) and the program's sentences.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "device/discovery.hpp"
#include "ports/port_list.hpp"

namespace vek {

// What the connecting pane says of what stands between the user and the VEK: one plain
// sentence with the port and the fix; none when discovery met no such problem. A port
// named with --port that leads to no serial port comes first, then a port that cannot be
// reached, then the boards that answered as no VEK does, then a VEK whose port another
// driver took. `vek_on_usb` tells whether the VEK is on the USB bus; asked only when no
// listed port carries its identity and no port was named.
std::optional<std::string> port_problem_sentence(const Discovery& found, const std::function<bool()>& vek_on_usb);

// Writes the window's sentence about the refused port on standard error, with the system's
// reason where an open was refused, the first time this port is refused for this reason;
// does nothing for failures that are no refusal. Returns whether a line was written.
// (Discovery retries every half second.)
bool report_refused_port(const RefusedPort& refused);

// For a program started with sudo (run as root, SUDO_USER set) whose window could not
// open, since sudo leaves the desktop session's display behind: that it needs no root, and
// how the user gets the port instead, naming the group that owns the VEK's port
// (`port_group`, asked only then). None when it was not started so.
std::optional<std::string> started_with_sudo_advice(bool as_root, const char* sudo_user,
                                                    const std::function<std::string()>& port_group);

// The group that owns the port of the first listed VEK; "dialout" when none is listed:
// the group the window's sentence names.
std::string vek_port_group(const std::vector<PortInfo>& ports);

// What --help says about ports that cannot be opened: the window's sentences for a VEK on
// /dev/ttyUSB0 whose port belongs to `group`, and the package's udev rule.
std::string port_advice_for_help(const std::string& group);

}  // namespace vek
