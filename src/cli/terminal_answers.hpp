#pragma once
// What vek-config says on the terminal, where no window is needed: its usage, its help and
// its version, and the advice for a program started with sudo whose window could not open.
#include <optional>
#include <string>

namespace vek {

// The usage lines that --help begins with and that follow an error on the command line.
std::string usage_text();

// What --help prints: what the program does, its options, where its diagnostics go, and
// what the window says when a port cannot be opened, naming `port_group` as the group that
// owns the VEK's port.
std::string help_text(const std::string& port_group);
// The same, naming the group of this system's VEK port as the window would.
std::string help_text();

// What --version prints: the name and the version.
std::string version_text();

// When the window could not open and the program was started with sudo: that it needs no
// root, and how to get the port instead. None otherwise.
std::optional<std::string> advice_without_window();

}  // namespace vek
