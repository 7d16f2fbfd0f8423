// The program's entry: one window showing the page, run until it closes.
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

#include "base/diagnostics.hpp"
#include "base/process.hpp"
#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/firmware_user_data.hpp"
#include "commands/handlers.hpp"
#include "commands/program_arguments.hpp"
#include "window/gtk/webview_window.hpp"
#include "window/window_parameters.hpp"

namespace {

// The one place the program stops on an error: a window that cannot open, or one whose
// run ended with an error (a word the page may not send, the page's web process gone).
[[noreturn]] void stop_on_error(const vek::Error& error) { vek::stop_program(vek::stop_message(error)); }

}  // namespace

int main(int argc, char** argv) {
  vek::prepare_standard_streams();
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  // Answered on the terminal, before anything needs a display.
  switch (vek::program_request(arguments)) {
    case vek::ProgramRequest::help:
      std::fputs(vek::help_text().c_str(), stdout);
      vek::end_process(0);
    case vek::ProgramRequest::version:
      std::fputs(vek::version_text().c_str(), stdout);
      vek::end_process(0);
    case vek::ProgramRequest::run:
      break;
  }

  auto state = std::make_unique<vek::AppState>();
  state->motion_test = vek::motion_switch_given(arguments);

  auto opened = vek::WebViewWindow::open(
      vek::application_window_parameters(), std::make_unique<vek::FirmwareUserData>(),
      [&state](vek::Window& window, std::string_view text) { vek::handle_command(window, *state, text); });
  if (!opened) stop_on_error(opened.error());
  auto window = std::move(*opened);

  auto returned = window->run();
  if (!returned) stop_on_error(returned.error());
  auto firmware = std::move(*returned);
  window.reset();

  // The image file closes before the device goes. A running accelerometer test is
  // stopped, so that the device does not stream into the next run.
  firmware.reset();
  vek::stop_motion_test_before_exit(*state);
  state.reset();
  vek::end_process(0);
}
