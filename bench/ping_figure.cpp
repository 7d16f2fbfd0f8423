// The window's pulse: how long the window takes to answer a window manager's ping
// (_NET_WM_PING every 50 ms) while the real vek-config searches, reads, shows its settings
// and runs the motion test. Every device wait runs on the window's thread, which is the
// design: a wait holds the window's answers up for as long as it lasts. This makes that
// cost seen; window managers call a window that has not answered for 5 s "not responding".
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.hpp"
#include "fake_usb_serial_ports.hpp"
#include "figures.hpp"
#include "namespaced_program.hpp"
#include "program_screen.hpp"
#include "sim/simulated_vek.hpp"
#include "stats.hpp"
#include "support/x11_client.hpp"

namespace vek::bench {

namespace {

using namespace std::chrono_literals;

constexpr auto kPingEvery = 50ms;
// The line a case waits for before its pings start.
struct PingCase {
  std::string what;
  std::optional<sim::SimConfig> device;  // none: nothing plugged in
  std::string ready_line;
  bool motion_test = false;
};

struct Pulse {
  double p50 = 0, p99 = 0, max = 0;
  std::size_t pings = 0;
};

std::optional<Pulse> measure(const PingCase& c, std::chrono::milliseconds duration, const std::string& log_folder,
                             std::string& why_not) {
  test::FakeUsbSerialPorts ports;
  std::list<sim::SimulatedVek> devices;
  std::vector<std::string> plugged_in;
  if (c.device) {
    devices.emplace_back(*c.device);
    plugged_in.push_back(ports.add(devices.back().port_path()));
  }
  std::string setup = ports.namespace_setup_commands();
  if (!plugged_in.empty()) setup += "\n" + ports.plug_in_commands(plugged_in);
  test::NamespacedProgram program(VEK_CONFIG_BINARY, setup,
                                  c.motion_test ? std::vector<std::string>{"-m"} : std::vector<std::string>{},
                                  log_folder + "/ping-figure-stdout.txt");
  test::X11Client x11;
  const auto window = x11.wait_for_window(program.pid(), 30s);
  if (!window) {
    why_not = "no window";
    return std::nullopt;
  }
  if (!program.wait_for_line(c.ready_line, 30s)) {
    why_not = "no \"" + c.ready_line + "\" line within 30 s";
    return std::nullopt;
  }

  // The motion test runs again and again while the pings go: a click on its button every
  // 2.5 s (each test lasts 2 s).
  std::atomic<bool> pinging{true};
  std::thread tester;
  if (c.motion_test) {
    // The settings line is written before the page draws the pane, so the button is
    // looked for until it shows.
    test::ProgramScreen screen(x11, *window);
    std::optional<test::ButtonBox> button;
    screen.wait_for(
        [&](const test::WindowImage& image) {
          button = test::find_settings_buttons(image, true).test_accelerometer;
          return button.has_value();
        },
        10s);
    if (!button) {
      why_not = "no Test accelerometer button within 10 s";
      return std::nullopt;
    }
    tester = std::thread([&, middle = button->middle(), id = *window] {
      while (pinging) {
        test::run_command({"xdotool", "mousemove", "--window", std::to_string(id), "160", std::to_string(middle),
                           "click", "1"});
        for (int i = 0; i < 25 && pinging; ++i) std::this_thread::sleep_for(100ms);
      }
    });
  }
  const std::vector<double> times = x11.ping(*window, kPingEvery, duration);
  pinging = false;
  if (tester.joinable()) tester.join();
  if (times.empty()) {
    why_not = "no ping was sent";
    return std::nullopt;
  }
  return Pulse{percentile(times, 50), percentile(times, 99), percentile(times, 100), times.size()};
}

}  // namespace

void ping_figure(const BenchOptions& options, Report& report) {
  if (::geteuid() != 0) {
    report.note("Figure 8: not root, so no fake USB ports (they need a private mount namespace): not taken.");
    return;
  }
  const std::chrono::milliseconds duration = options.smoke ? 2s : 20s;
  // The simulated VEK's settings, once read.
  const std::string kSettingsLine = "settings=VekSettings { firing_mode: 1, wifi_mode: 0, name: \"\" }";
  const std::string log_folder = std::string(VEK_TEST_ARTIFACTS) + "/bench";
  std::filesystem::create_directories(log_folder);
  const PingCase cases[] = {
      {"searching, no candidate", std::nullopt, "port=-"},
      {"searching, a silent device on the VEK's USB bridge", sim::SimConfig{.silent = true}, "port=-"},
      {"a VEK that never answers its settings", sim::SimConfig{.settings_answers_to_drop = INT_MAX},
       "Write DPS command 48"},
      {"the settings pane", sim::SimConfig{}, kSettingsLine},
      {"the motion test, again and again", sim::SimConfig{.motion_interval = 20ms}, kSettingsLine, true},
  };
  for (const PingCase& c : cases) {
    std::string why_not;
    std::optional<Pulse> pulse;
    try {
      pulse = measure(c, duration, log_folder, why_not);
    } catch (const std::exception& error) {
      why_not = error.what();
    }
    if (!pulse) {
      report.fail("figure 8, " + c.what + ": " + why_not);
      continue;
    }
    report.add({.figure = "8. Window's answer to _NET_WM_PING every 50 ms over " +
                          fixed(std::chrono::duration<double>(duration).count(), 0) + " s, " + c.what +
                          ": p50 / p99 / max, ms (" + std::to_string(pulse->pings) + " pings)",
                .measured = fixed(pulse->p50, 1) + " / " + fixed(pulse->p99, 1) + " / " + fixed(pulse->max, 1),
                .baseline = "",
                .target = "max < 5000 ms",
                .met = pulse->max < 5000});
  }
  report.note("Figure 8: every device wait runs on the window's thread, as the program's design has it, so each "
              "holds the window's answers up for as long as it lasts: a search of a silent device on the VEK's "
              "bridge (250 ms pause, 1 s identification wait, 1 s after the stop), a settings read that is not "
              "answered (two 1 s waits). Window managers call a window \"not responding\" after 5 s.");
}

}  // namespace vek::bench
