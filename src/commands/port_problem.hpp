#pragma once
// What the connecting pane says when the VEK is there but cannot be reached: a port with
// its USB identity that this user may not open or that another program holds, or a VEK
// on the USB bus whose serial port another driver has taken.
#include <functional>
#include <optional>
#include <string>

#include "device/discovery.hpp"

namespace vek {

class Window;
struct AppState;

// One plain sentence with the port and the fix; none when discovery met no such problem.
// `vek_on_usb` tells whether the VEK is on the USB bus; asked only when no listed port
// carries its identity.
std::optional<std::string> port_problem_sentence(const Discovery& found, const std::function<bool()>& vek_on_usb);

// Tells the page the sentence (empty for none) when it differs from what it shows.
void show_port_problem(AppState& state, Window& window, const std::string& sentence);

// For a program started with sudo (run as root, SUDO_USER set) whose window could not
// open, since sudo leaves the desktop session's display behind: that it needs no root, and
// how the user gets the port instead, naming the group that owns the VEK's port
// (`port_group`, asked only then). None when it was not started so.
std::optional<std::string> started_with_sudo_advice(bool as_root, const char* sudo_user,
                                                    const std::function<std::string()>& port_group);

// The group that owns the port of the first listed VEK; "dialout" when none is listed.
std::string vek_port_group(const std::vector<PortInfo>& ports);

}  // namespace vek
