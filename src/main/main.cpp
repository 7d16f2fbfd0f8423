// The program's entry: one window showing the page, run until it closes.
#include <memory>
#include <span>
#include <string_view>
#include <variant>

#include "main/app_state.hpp"
#include "main/args.hpp"
#include "main/command.hpp"
#include "main/diagnostics.hpp"
#include "main/process.hpp"
#include "main/webview_gtk.hpp"
#include "main/window_parameters.hpp"
#include "vek/device/firmware_file.hpp"

namespace {

[[noreturn]] void stop_on_error(const vek::WindowError& error) {
  vek::stop_program("called `Result::unwrap()` on an `Err` value: " + error.description);
}

}  // namespace

int main(int argc, char** argv) {
  vek::prepare_standard_streams();

  auto state = std::make_unique<vek::AppState>();
  state->motion_test = vek::motion_switch_given(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));

  auto opened = vek::WebViewWindow::open(
      vek::application_window_parameters(), std::make_unique<vek::FirmwareFile>(),
      [&state](vek::Window& window, std::string_view text) { vek::handle_command(window, *state, text); });
  if (auto* error = std::get_if<vek::WindowError>(&opened)) stop_on_error(*error);
  auto window = std::get<std::unique_ptr<vek::WebViewWindow>>(std::move(opened));

  auto returned = window->run();
  if (auto* error = std::get_if<vek::WindowError>(&returned)) stop_on_error(*error);
  auto firmware = std::get<std::unique_ptr<vek::FirmwareFile>>(std::move(returned));
  window.reset();

  // The image file closes before the device goes; no stop request reaches its worker.
  firmware.reset();
  state.reset();
  vek::end_process(0);
}
