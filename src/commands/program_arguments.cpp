#include "commands/program_arguments.hpp"

#include <algorithm>

namespace vek {

bool motion_switch_given(std::span<const char* const> arguments) {
  return std::ranges::any_of(arguments, [](const char* argument) {
    const std::string_view text = argument;
    return text == "-m" || text == "--motion";
  });
}

ProgramRequest program_request(std::span<const char* const> arguments) {
  const auto given = [&](std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(arguments.subspan(std::min<std::size_t>(1, arguments.size())),
                               [&](const char* argument) {
                                 return std::ranges::find(names, std::string_view(argument)) != names.end();
                               });
  };
  if (given({"--help", "-h"})) return ProgramRequest::help;
  if (given({"--version"})) return ProgramRequest::version;
  return ProgramRequest::run;
}

std::string help_text() {
  return R"help(Usage: vek-config [-m | --motion]
       vek-config --help | --version

Configures a VEK training device plugged in over its USB cable: finds it among the
serial ports (its USB-serial bridge is 10C4:EA60), shows its version and firing mode,
saves the firing mode you choose, and offers a two-second accelerometer test with live
readings. Unplugged, the window searches again and finds it when it comes back.

Options:
  -m, --motion   offer the accelerometer test
  -h, --help     show this help and exit
      --version  show the version and exit

Diagnostics (every frame read from or written to the device, "port=", "settings=", ...)
go to standard output:  vek-config --motion | tee vek.log

When the VEK cannot be opened, the window says why:
  "this user may not open it": the port belongs to the group dialout. Install the
      package (its udev rule gives the logged-in user the device), or run
      sudo usermod -aG dialout $USER  and log in again.
  "another program is using it": close the serial terminal, ModemManager or other
      program that holds the port; vek-config opens it exclusively.
  "another driver has taken its serial port (often brltty)": sudo apt remove brltty,
      then plug the VEK in again.
)help";
}

std::string version_text() { return "vek-config " VEK_VERSION "\n"; }

}  // namespace vek
