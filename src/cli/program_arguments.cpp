#include "cli/program_arguments.hpp"

#include "text/sentences.hpp"


namespace vek {

namespace {

// An option that takes a value: "--name VALUE" or "--name=VALUE".
struct ValueOption {
  std::string_view name;
  std::optional<std::string> ProgramArguments::*value;
  Sentence without_value;  // what is said when its value is missing or empty
};

constexpr ValueOption kValueOptions[] = {
    {"--readings", &ProgramArguments::readings_file, Sentence::readings_needs_file},
    {"--port", &ProgramArguments::port, Sentence::port_needs_name},
};

}  // namespace

Result<ProgramArguments> read_program_arguments(std::span<const char* const> arguments) {
  const auto is_motion_switch = [](std::string_view argument) { return argument == "-m" || argument == "--motion"; };
  ProgramArguments read;
  bool help = false;
  bool version = false;
  const ValueOption* missing_value = nullptr;  // the option whose value is missing
  if (!arguments.empty() && is_motion_switch(arguments[0])) read.motion_test = true;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const ValueOption* option = nullptr;
    std::optional<std::string_view> value;
    for (const ValueOption& candidate : kValueOptions) {
      if (argument == candidate.name) {
        option = &candidate;
        // The next argument is the value, whatever it is; none after it is an error.
        if (i + 1 < arguments.size()) value = arguments[++i];
      } else if (argument.starts_with(candidate.name) && argument[candidate.name.size()] == '=') {
        option = &candidate;
        value = argument.substr(candidate.name.size() + 1);
      }
    }
    if (option == nullptr) {
      help = help || argument == "--help" || argument == "-h";
      version = version || argument == "--version";
      read.motion_test = read.motion_test || is_motion_switch(argument);
      continue;
    }
    // The last of an option counts, and so does whether it had its value.
    const bool without_value = !value || value->empty();
    read.*option->value = without_value ? std::nullopt : std::optional<std::string>(*value);
    if (without_value) {
      missing_value = option;
    } else if (missing_value == option) {
      missing_value = nullptr;
    }
  }
  read.request = help ? ProgramRequest::help : version ? ProgramRequest::version : ProgramRequest::run;
  if (missing_value && read.request == ProgramRequest::run) {
    return failure(Error(std::errc::invalid_argument, sentence(missing_value->without_value)));
  }
  return read;
}

}  // namespace vek
