#pragma once
// What vek-config reads from its command line: the motion switch, the readings file, the
// port to ask, and the two questions every program answers on the terminal without
// opening a window (cli/terminal_answers).
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vek {

enum class ProgramRequest { run, help, version };

struct ProgramArguments {
  // "--help" or "-h" asks for the help, "--version" for the version (the help first when
  // both are given); anything else runs the program.
  ProgramRequest request = ProgramRequest::run;
  // "-m" or "--motion": the page offers the motion test.
  bool motion_test = false;
  // "--readings FILE" or "--readings=FILE": where each completed motion test's readings
  // are written.
  std::optional<std::string> readings_file;
  // "--port PORT" or "--port=PORT": the one serial port discovery asks, as serial tools
  // open the port they are told; every other board on the VEK's bridge is left alone.
  std::optional<std::string> port = std::nullopt;
};

// Reads the argument list once, as getopt_long reads it: "--readings" and "--port" take
// the next argument as their value whatever it starts with ("--readings -m" names the file
// "-m" and turns nothing on), and the last of each given counts. Every other argument is
// ignored. The motion switch counts in any element, the program's name included. An
// error when "--readings" or "--port" has no value (it is last, or its value is empty) and
// neither the help nor the version was asked for.
Result<ProgramArguments> read_program_arguments(std::span<const char* const> arguments);

}  // namespace vek
