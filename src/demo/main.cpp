// The demo: vek-config's window, page, dispatcher and device code, with a simulated VEK
// behind a pseudo-terminal as the one serial port, so that every screen can be tried
// without a device. With --tour it walks through the screens by itself.

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/process.hpp"
#include "commands/command.hpp"
#include "demo/demo_options.hpp"
#include "demo/demo_port_name.hpp"
#include "demo/screen_tour_gtk.hpp"
#include "demo/tour_output.hpp"
#include "device/discovery.hpp"
#include "host/host.hpp"
#include "sim/simulated_vek.hpp"
#include "text/gettext_catalogs.hpp"
#include "text/sentences.hpp"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Readings of a device swung gently in the hand, one report every 20 ms: milli-g on three
// axes, gravity on z.
std::string swinging_readings(std::uint64_t index) {
  const double t = static_cast<double>(index) * 0.02;
  const auto reading = [](double value) { return std::to_string(static_cast<int>(std::lround(value))); };
  return "x=" + reading(420 * std::sin(3.1 * t)) + " y=" + reading(260 * std::cos(2.3 * t + 0.4)) +
         " z=" + reading(981 + 150 * std::sin(4.7 * t));
}

// Everything the demo holds is released, in the reverse order of its making, before the
// process ends: the host first, the simulated VEK's port name and the VEK last.
int run_demo(const vek::demo::DemoOptions& options, const vek::demo::TourOutput* tour_output) {
  const auto device = std::make_unique<vek::sim::SimulatedVek>(
      vek::sim::SimConfig{.version = "VEK 2.1.0 (simulated)", .motion_text = swinging_readings});
  if (device->failure()) {
    vek::log_error_line("vek-demo: cannot simulate the VEK: " + device->failure()->message());
    return kFailed;
  }
  vek::demo::remove_abandoned_demo_links();
  auto named = vek::demo::DemoPortName::create(device->port_path());
  if (!named) {
    vek::log_error_line("vek-demo: " + named.error().message());
    return kFailed;
  }
  const auto port = std::move(*named);

  // The tour starts with the device unplugged, to show the search. The tour plugs it in
  // on the window's thread; discovery looks on the command thread.
  std::atomic<bool> plugged_in = tour_output == nullptr;
  // Made before the host, so that it outlives the window's last callback.
  std::unique_ptr<vek::demo::ScreenTour> tour;
  auto opened = vek::Host::open({.motion_test = options.motion_test,
                                 .list_ports =
                                     [&plugged_in, name = port->name()] {
                                       std::vector<vek::PortInfo> ports;
                                       if (plugged_in) {
                                         ports.push_back({.name = name,
                                                          .usb_attached = true,
                                                          .vendor_id = vek::USB_VENDOR_ID,
                                                          .product_id = vek::USB_PRODUCT_ID});
                                       }
                                       return ports;
                                     },
                                 .vek_on_usb = [&plugged_in] { return plugged_in.load(); },
                                 .readings_file = std::nullopt});
  if (!opened) {
    vek::log_error_line("vek-demo: " + vek::stop_message(opened.error()));
    return kFailed;
  }
  vek::Host& host = **opened;
  if (tour_output != nullptr) {
    tour = std::make_unique<vek::demo::ScreenTour>(
        host.window(), *options.tour_folder, tour_output->paths.get(), options.motion_test,
        vek::demo::ScreenTour::Hooks{
            .run_command = [&host](vek::Window& w, std::string_view text) { host.dispatch(w, text); },
            .plug_in = [&plugged_in] { plugged_in = true; }});
    host.route_commands([&tour](vek::Window& w, std::string_view text) { tour->on_command(w, text); });
  }

  const auto status = host.run();
  if (!status) {
    vek::log_error_line("vek-demo: " + vek::stop_message(status.error()));
    return kFailed;
  }
  if (*status != 0) return *status;
  if (tour && !tour->completed()) {
    if (!tour->failure()) vek::log_error_line("vek-demo: the window closed before the tour ended");
    return kFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vek::prepare_standard_streams();
  const auto read = vek::demo::read_demo_options(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  if (!read) {
    vek::log_error_line("vek-demo: " + read.error().message() + "\n" + vek::demo::kDemoUsage);
    vek::end_process(kUsage);
  }
  const vek::demo::DemoOptions& options = *read;
  // On a desktop the demo speaks its user's language; the tour's screens stay in English,
  // as the README shows them.
  if (!options.tour_folder) {
    std::setlocale(LC_ALL, "");
    vek::use_translations(vek::catalogs_of_this_program());
  }

  std::optional<vek::demo::TourOutput> tour_output;
  if (options.tour_folder) {
    auto diverted = vek::demo::divert_output_into(*options.tour_folder);
    if (!diverted) {
      vek::log_error_line("vek-demo: " + diverted.error().message());
      vek::end_process(kFailed);
    }
    tour_output = std::move(*diverted);
  }
  // Background threads are never joined, as in vek-config: the process ends around them.
  vek::end_process(run_demo(options, tour_output ? &*tour_output : nullptr));
}
