#pragma once
// What vek-config reads from its command line: the motion switch, and the two questions
// every program answers on the terminal without opening a window.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vek {

// True when an element of the argument list (the program's name included) is exactly
// "-m" or "--motion".
bool motion_switch_given(std::span<const char* const> arguments);

enum class ProgramRequest { run, help, version };

// The file that "--readings FILE" (or "--readings=FILE") names, where each completed
// motion test's readings are written; none when not given. An error when the option has no
// file name.
Result<std::optional<std::string>> readings_file_option(std::span<const char* const> arguments);

// "--help" or "-h" anywhere after the program's name asks for the help, "--version" for
// the version (the help first when both are given); anything else runs the program.
// Every other argument is ignored.
ProgramRequest program_request(std::span<const char* const> arguments);

// What "--help" prints: what the program does, its options, where its diagnostics go,
// and what to do when a port cannot be opened.
std::string help_text();
// What "--version" prints: the name and the version.
std::string version_text();

}  // namespace vek
