// vek-config's entry: the terminal's questions, then the host with the system's ports.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "base/diagnostics.hpp"
#include "base/process.hpp"
#include "commands/command.hpp"
#include "cli/program_arguments.hpp"
#include "cli/terminal_answers.hpp"
#include "host/host.hpp"
#include "text/gettext_catalogs.hpp"
#include "text/sentences.hpp"

namespace {

// The one place the program stops on an error: a window that cannot open, or one whose
// run ended with an error (a word the page may not send, the page's web process gone).
[[noreturn]] void stop_on_error(const vek::Error& error) { vek::stop_program(vek::stop_message(error)); }

// A window that cannot open: people who met "permission denied" on a serial port often
// try sudo, which leaves the display behind; they are told what to do instead.
[[noreturn]] void stop_without_window(const vek::Error& error) {
  std::string message = vek::stop_message(error);
  if (const auto advice = vek::advice_without_window()) message += "\n" + *advice;
  vek::stop_program(message);
}

}  // namespace

int main(int argc, char** argv) {
  vek::prepare_standard_streams();
  // The user's language, for --help and standard error as for the window.
  std::setlocale(LC_ALL, "");
  vek::use_translations(vek::catalogs_of_this_program());
  const auto arguments = vek::read_program_arguments(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  if (!arguments) {
    // As a command-line program says it: what is wrong, the usage, status 2.
    vek::log_error_line("vek-config: " + arguments.error().message());
    std::fputs(vek::usage_text().c_str(), stderr);
    vek::end_process(2);
  }
  // Answered on the terminal, before anything needs a display.
  switch (arguments->request) {
    case vek::ProgramRequest::help:
      std::fputs(vek::help_text().c_str(), stdout);
      vek::end_process(0);
    case vek::ProgramRequest::version:
      std::fputs(vek::version_text().c_str(), stdout);
      vek::end_process(0);
    case vek::ProgramRequest::run:
      break;
  }

  vek::HostSetup setup;
  setup.motion_test = arguments->motion_test;
  setup.readings_file = arguments->readings_file;
  setup.port = arguments->port;
  auto host = vek::Host::open(std::move(setup));
  if (!host) stop_without_window(host.error());
  const auto status = (*host)->run();
  if (!status) stop_on_error(status.error());
  // Background threads are never joined: the process ends around them.
  vek::end_process(*status);
}
