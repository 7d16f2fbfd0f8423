#pragma once
#include <string_view>

namespace vek {

// One diagnostic line on standard output (a line feed is added). The line is written in
// one piece, so lines from several threads do not mix; a closed or broken standard
// output drops it silently.
void log_line(std::string_view line);

// The same on standard error.
void log_error_line(std::string_view line);

// Writes the message on standard error and ends the process at once with status 101.
[[noreturn]] void stop_program(std::string_view message);

}  // namespace vek
