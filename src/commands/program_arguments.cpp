#include "commands/program_arguments.hpp"


namespace vek {

Result<ProgramArguments> read_program_arguments(std::span<const char* const> arguments) {
  constexpr std::string_view kReadings = "--readings";
  const auto is_motion_switch = [](std::string_view argument) { return argument == "-m" || argument == "--motion"; };
  ProgramArguments read;
  bool help = false;
  bool version = false;
  bool readings_without_file = false;
  if (!arguments.empty() && is_motion_switch(arguments[0])) read.motion_test = true;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    std::optional<std::string_view> file;
    if (argument == kReadings) {
      // The next argument is the file, whatever it is; none after it is an error.
      if (i + 1 < arguments.size()) file = arguments[++i];
    } else if (argument.starts_with(kReadings) && argument[kReadings.size()] == '=') {
      file = argument.substr(kReadings.size() + 1);
    } else {
      help = help || argument == "--help" || argument == "-h";
      version = version || argument == "--version";
      read.motion_test = read.motion_test || is_motion_switch(argument);
      continue;
    }
    readings_without_file = !file || file->empty();
    read.readings_file = readings_without_file ? std::nullopt : std::optional<std::string>(*file);
  }
  read.request = help ? ProgramRequest::help : version ? ProgramRequest::version : ProgramRequest::run;
  if (readings_without_file && read.request == ProgramRequest::run) {
    return failure(Error(std::errc::invalid_argument, "--readings needs the name of the file to write the readings to"));
  }
  return read;
}

std::string usage_text() {
  return "Usage: vek-config [-m | --motion] [--readings FILE]\n"
         "       vek-config --help | --version\n";
}

std::string help_text() {
  return usage_text() + R"help(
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
