/*
 * Reads the command line in one pass into a ProgramArguments, or an error when --readings lacks
 * its file name. The error is decided only after the loop, because help or version anywhere takes
 * precedence over it.
 */
#include "commands/program_arguments.hpp"

#include "text/sentences.hpp"


namespace vek {

Result<ProgramArguments> read_program_arguments(std::span<const char* const> arguments) {
  constexpr std::string_view kReadings = "--readings";
  const auto is_motion_switch = [](std::string_view argument) { return argument == "-m" || argument == "--motion"; };
  ProgramArguments read;
  bool help = false;
  bool version = false;
  bool readings_without_file = false;
  // The loop below starts after the program's name, so the motion switch is looked for in that
  // first element here.
  if (!arguments.empty() && is_motion_switch(arguments[0])) read.motion_test = true;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    std::optional<std::string_view> file;
    if (argument == kReadings) {
      // The next argument is the file, whatever it is; none after it is an error.
      if (i + 1 < arguments.size()) file = arguments[++i];
    } else if (argument.starts_with(kReadings) && argument[kReadings.size()] == '=') {
      // The bare option was handled above, so the argument is longer than the prefix and the index
      // is in range.
      file = argument.substr(kReadings.size() + 1);
    } else {
      help = help || argument == "--help" || argument == "-h";
      version = version || argument == "--version";
      read.motion_test = read.motion_test || is_motion_switch(argument);
      continue;
    }
    // The last --readings decides: a later one with a file clears an earlier error, and a later
    // empty one drops the earlier file.
    readings_without_file = !file || file->empty();
    read.readings_file = readings_without_file ? std::nullopt : std::optional<std::string>(*file);
  }
  read.request = help ? ProgramRequest::help : version ? ProgramRequest::version : ProgramRequest::run;
  if (readings_without_file && read.request == ProgramRequest::run) {
    return failure(Error(std::errc::invalid_argument, sentence(Sentence::readings_needs_file)));
  }
  return read;
}

}  // namespace vek
