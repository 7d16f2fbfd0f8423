#include "host/host.hpp"

#include <utility>

#include "commands/handlers.hpp"
#include "host/application_window.hpp"

namespace vek {

namespace {
// What a shell reports for a program that a signal ended, so that a script sees it.
constexpr int kSignalExitBase = 128;
}  // namespace

Result<std::unique_ptr<Host>> Host::open(HostSetup setup) {
  std::unique_ptr<Host> host(new Host);
  Host* self = host.get();
  // First of all, so that no signal finds a window half built.
  auto watched = SignalWatch::start([self](int number) { self->end_by_signal(number); });
  if (!watched) return failure(watched.error());
  host->signals_ = std::move(*watched);

  host->state_ = std::make_unique<AppState>();
  AppState& state = *host->state_;
  state.motion_test = setup.motion_test;
  state.readings_file = std::move(setup.readings_file);
  if (setup.list_ports) state.list_ports = std::move(setup.list_ports);
  state.named_port = std::move(setup.port);
  if (setup.vek_on_usb) state.vek_on_usb = std::move(setup.vek_on_usb);

  auto opened = WebViewWindow::open(application_window_parameters(setup.motion_test),
                                    [self](Window& window, std::string_view text) {
                                      if (self->route_) {
                                        self->route_(window, text);
                                      } else {
                                        self->dispatch(window, text);
                                      }
                                    });
  if (!opened) return failure(opened.error());
  host->window_ = std::move(*opened);
  auto commands = CommandThread::start(state, host->window_->cross_thread_handle());
  if (!commands) return failure(commands.error());
  host->commands_ = std::move(*commands);
  // Close, the window manager's close and a signal all stop the command thread first:
  // nothing the page asked for may reach the device once the window goes.
  host->window_->when_closing([self] { self->commands_->stop_soon(); });
  if (host->ended_by_signal_) {
    host->commands_->stop_soon();
    host->window_->close();
  }
  return host;
}

Host::~Host() {
  // The window may still go as it is destroyed, after the command thread it would stop.
  if (window_) window_->when_closing(nullptr);
}

void Host::end_by_signal(int number) {
  if (!ended_by_signal_) ended_by_signal_ = kSignalExitBase + number;
  // As the Close button does; before the window exists, open() closes it at once.
  if (commands_) commands_->stop_soon();
  if (window_) window_->close();
}

Result<int> Host::run() {
  auto returned = window_->run();
  // Stopped as the window went, whatever the device was doing: waited for now.
  commands_->stop();
  if (!returned) return failure(returned.error());
  window_.reset();
  // The image file closes before the device goes. A running motion test is stopped, so
  // that the device does not stream into the next run, the last test's readings are
  // written where --readings says, and the port is let go.
  state_->firmware_file = FirmwareFile{};
  end_motion_test_before_exit(*state_);
  // A signal that came once the loop had ended was not handed over by it; the program
  // ends as it would have anyway, but says it was interrupted.
  if (!ended_by_signal_) {
    if (const auto number = signals_->take_unhandled()) ended_by_signal_ = kSignalExitBase + *number;
  }
  return ended_by_signal_.value_or(0);
}

}  // namespace vek
