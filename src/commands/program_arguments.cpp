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

Result<std::optional<std::string>> readings_file_option(std::span<const char* const> arguments) {
  constexpr std::string_view kOption = "--readings";
  const auto no_file = [] { return failure(Error(std::errc::invalid_argument, "--readings needs the name of a file")); };
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kOption) {
      if (i + 1 == arguments.size() || *arguments[i + 1] == '\0') return no_file();
      return std::optional<std::string>(arguments[i + 1]);
    }
    if (argument.starts_with(kOption) && argument[kOption.size()] == '=') {
      if (argument.size() == kOption.size() + 1) return no_file();
      return std::optional<std::string>(argument.substr(kOption.size() + 1));
    }
  }
  return std::optional<std::string>();
}

std::string help_text() {
  return R"help(Usage: vek-config [-m | --motion] [--readings FILE]
       vek-config --help | --version

Configures a VEK training device plugged in over its USB cable: finds it among the
serial ports (its USB-serial bridge is 10C4:EA60), shows its version and firing mode,
saves the firing mode you choose, and offers a two-second accelerometer test with live
readings. Unplugged, the window searches again and finds it when it comes back.

Options:
  -m, --motion          offer the accelerometer test
      --readings FILE   write each accelerometer test's readings to FILE (CSV),
                        replacing what it held; the window's "Save readings..."
                        saves them wherever you choose
  -h, --help            show this help and exit
      --version         show the version and exit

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
