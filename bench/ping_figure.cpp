// The window's pulse: how long the window takes to answer a window manager's ping
// (_NET_WM_PING every 50 ms) while vek-config searches, reads, shows its settings, runs the
// motion test and sends firmware, with devices that leave their requests unanswered; and
// how long Close then takes, to the window gone and to the process's end. The device waits
// run on the command thread, so the window answers whatever the device does; window
// managers call a window that has not answered for 5 s "not responding".
//
// Every state a user can reach is measured on the unmodified vek-config with fake USB
// serial ports (as root); the firmware update, whose button the page keeps hidden, is
// reached through the page's own vek.update_firmware() in this process's own Host, the
// assembly vek-config runs, with the same window and page.
#include <unistd.h>

#include <algorithm>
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

#include "base/stoppable_pause.hpp"
#include "command_runner.hpp"
#include "device/discovery.hpp"
#include "device/requests.hpp"
#include "fake_usb_serial_ports.hpp"
#include "figures.hpp"
#include "host/host.hpp"
#include "namespaced_program.hpp"
#include "page/page_timings.hpp"
#include "program_screen.hpp"
#include "sim/simulated_vek.hpp"
#include "stats.hpp"
#include "support/firmware_images.hpp"
#include "support/port_alias.hpp"
#include "support/temporary_working_directory.hpp"
#include "support/x11_client.hpp"

namespace vek::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr auto kPingEvery = 50ms;
constexpr double kPingGoalMs = 50;
constexpr double kCloseGoalMs = 100;

// The simulated VEK's settings, once read.
const std::string kSettingsLine = "settings=VekSettings { firing_mode: 1, wifi_mode: 0, name: \"\" }";

struct PingCase {
  std::string what;
  // The devices on the VEK's bridge, in the listing's order.
  std::vector<sim::SimConfig> devices;
  // The line the pings wait for.
  std::string ready_line;
  bool motion_test = false;
};

struct Pulse {
  double p50 = 0, p99 = 0, max = 0;
  std::size_t pings = 0;
  // From the close request: the window off the screen, and the process (or the host's run,
  // in this process) ended.
  std::optional<double> window_gone_ms, ended_ms;
};

Pulse pulse_of(const std::vector<double>& times) {
  return Pulse{percentile(times, 50), percentile(times, 99), percentile(times, 100), times.size(), {}, {}};
}

// Waits until the window is off the screen; the time from `since`, or none.
std::optional<double> wait_gone(test::X11Client& x11, unsigned long window, Clock::time_point since) {
  while (x11.visible(window)) {
    if (Clock::now() - since > 10s) return std::nullopt;
    std::this_thread::sleep_for(200us);
  }
  return Milliseconds(Clock::now() - since).count();
}

std::optional<Pulse> measure_program(const PingCase& c, std::chrono::milliseconds duration,
                                     const std::string& log_folder, std::string& why_not) {
  test::FakeUsbSerialPorts ports;
  std::list<sim::SimulatedVek> devices;
  std::vector<std::string> plugged_in;
  for (const sim::SimConfig& config : c.devices) {
    devices.emplace_back(config);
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

  // The motion test runs again and again while the pings go: a click on its button half a
  // second after each test has ended.
  std::jthread tester;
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
    const auto test_length = std::chrono::milliseconds(page_timing::test_for_ms);
    tester = std::jthread([&, middle = button->middle(), id = *window](std::stop_token stop) {
      while (!stop.stop_requested()) {
        test::run_command({"xdotool", "mousemove", "--window", std::to_string(id), "160", std::to_string(middle),
                           "click", "1"});
        pause_unless_stopped(test_length + 500ms, stop);
      }
    });
  }
  const std::vector<double> times = x11.ping(*window, kPingEvery, duration);
  tester = {};  // stops the clicks and joins
  if (times.empty()) {
    why_not = "no ping was sent";
    return std::nullopt;
  }
  Pulse pulse = pulse_of(times);

  // Close, as the window manager's close button does, in the middle of whatever the
  // device is doing.
  const auto closing = Clock::now();
  x11.request_close(*window);
  pulse.window_gone_ms = wait_gone(x11, *window, closing);
  if (program.wait_for_exit(10s)) pulse.ended_ms = Milliseconds(Clock::now() - closing).count();
  return pulse;
}

// A firmware update whose messages the VEK never answers, started through the page's own
// vek.update_firmware(), in this process's Host: the pings come from a thread of their
// own while the window's loop runs here.
std::optional<Pulse> measure_firmware_update(std::chrono::milliseconds duration, std::string& why_not) {
  const test::TemporaryWorkingDirectory folder;
  test::write_image("firmware/wifi_vek.bin", 64 * 1024);
  sim::SimulatedVek device({.acknowledge = false});
  const test::PortAlias port(device.port_path(), "bench-ping");
  HostSetup setup;
  setup.list_ports = [&] { return std::vector<PortInfo>{{port.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}}; };
  auto opened = Host::open(std::move(setup));
  if (!opened) {
    why_not = "no window: " + opened.error().message();
    return std::nullopt;
  }
  Host& host = **opened;
  const std::shared_ptr<WindowPoster> page = host.window().cross_thread_handle();

  std::optional<Pulse> pulse;
  std::atomic<Clock::rep> run_ended{0};
  std::thread pinger([&] {
    const auto received = [&](const std::vector<std::uint8_t>& frame) {
      for (const auto& seen : device.received_frames()) {
        if (seen.size() >= frame.size() && std::equal(frame.begin(), frame.end(), seen.begin())) return true;
      }
      return false;
    };
    const auto until = [](const std::function<bool()>& condition) {
      for (const auto deadline = Clock::now() + 30s; !condition(); std::this_thread::sleep_for(5ms)) {
        if (Clock::now() > deadline) return false;
      }
      return true;
    };
    test::X11Client x11;
    const auto window = x11.wait_for_window(::getpid(), 30s);
    if (!window) {
      why_not = "no window";
    } else if (!until([&] { return received({0x03, 0x00, 0x48}); })) {
      why_not = "the settings were not read";
    } else {
      // The settings pane, once its settings have come.
      std::this_thread::sleep_for(200ms);
      [[maybe_unused]] const bool posted = page->post_script("vek.update_firmware()");
      if (!until([&] { return received({0x07, 0x00, 0x42}); })) {
        why_not = "no begin message";
      } else {
        pulse = pulse_of(x11.ping(*window, kPingEvery, duration));
        const auto closing = Clock::now();
        x11.request_close(*window);
        pulse->window_gone_ms = wait_gone(x11, *window, closing);
        if (until([&] { return run_ended.load() != 0; })) {
          pulse->ended_ms = Milliseconds(Clock::time_point(Clock::duration(run_ended.load())) - closing).count();
        }
        return;
      }
    }
    [[maybe_unused]] const bool posted = page->post([](Window& window) { window.close(); });
  });
  [[maybe_unused]] const auto status = host.run();
  run_ended = Clock::now().time_since_epoch().count();
  pinger.join();
  return pulse;
}

std::string ms_or_failed(const std::optional<double>& ms) { return ms ? fixed(*ms, 1) : std::string("-"); }

}  // namespace

void ping_figure(const BenchOptions& options, Report& report) {
  const std::chrono::milliseconds duration = options.smoke ? 2s : 20s;
  const std::string seconds = fixed(std::chrono::duration<double>(duration).count(), 0);
  const auto add = [&](const std::string& what, const std::optional<Pulse>& pulse, const std::string& why_not,
                       bool process_goal) {
    if (!pulse) {
      report.fail("figure 8, " + what + ": " + why_not);
      return;
    }
    report.add({.figure = "8. Window's answer to _NET_WM_PING every 50 ms over " + seconds + " s, " + what +
                          ": p50 / p99 / max, ms (" + std::to_string(pulse->pings) + " pings)",
                .measured = fixed(pulse->p50, 1) + " / " + fixed(pulse->p99, 1) + " / " + fixed(pulse->max, 1),
                .baseline = "",
                .target = "max < 50 ms",
                .met = pulse->max < kPingGoalMs});
    const bool window_met = pulse->window_gone_ms && *pulse->window_gone_ms < kCloseGoalMs;
    const bool ended_met = pulse->ended_ms && (!process_goal || *pulse->ended_ms < kCloseGoalMs);
    report.add({.figure = "8. ... then Close (the window manager's): window gone / process ended, ms",
                .measured = ms_or_failed(pulse->window_gone_ms) + " / " + ms_or_failed(pulse->ended_ms),
                .baseline = "",
                .target = process_goal ? "< 100 / < 100" : "< 100 / -",
                .met = window_met && ended_met});
  };

  if (::geteuid() != 0) {
    report.note("Figure 8: not root, so no fake USB ports (they need a private mount namespace): the program's "
                "states not taken.");
  } else {
    const std::string log_folder = std::string(VEK_TEST_ARTIFACTS) + "/bench";
    std::filesystem::create_directories(log_folder);
    std::vector<sim::SimConfig> five_silent_and_a_vek(5, sim::SimConfig{.silent = true});
    five_silent_and_a_vek.push_back({});
    const PingCase cases[] = {
        {"searching, no candidate", {}, "port=-"},
        {"searching, a switched-off VEK (a silent device on the VEK's USB bridge)", {{.silent = true}}, "port=-"},
        {"five silent devices on the VEK's bridge and a VEK: the search, then the settings",
         five_silent_and_a_vek,
         "USB serial device on /dev/ttyUSB0"},
        {"a VEK that never answers its settings", {{.settings_answers_to_drop = INT_MAX}}, "Write DPS command 48"},
        {"the settings pane", {{}}, kSettingsLine},
        {"the motion test, again and again", {{.motion_interval = 20ms}}, kSettingsLine, true},
    };
    for (const PingCase& c : cases) {
      std::string why_not;
      std::optional<Pulse> pulse;
      try {
        pulse = measure_program(c, duration, log_folder, why_not);
      } catch (const std::exception& error) {
        why_not = error.what();
      }
      // Where a motion test runs, the end waits for its stop to be written.
      add(c.what, pulse, why_not, !c.motion_test);
    }
  }

  std::string why_not;
  std::optional<Pulse> pulse;
  try {
    pulse = measure_firmware_update(duration, why_not);
  } catch (const std::exception& error) {
    why_not = error.what();
  }
  add("a firmware update to a VEK that never answers (the page's vek.update_firmware(), in this process's Host; "
      "ended: its run returned)",
      pulse, why_not, true);
  const auto in_seconds = [](std::chrono::milliseconds wait) {
    return fixed(static_cast<double>(wait.count()) / 1000.0, wait.count() % 1000 == 0 ? 0 : 1) + " s";
  };
  report.note("Figure 8: the device waits run on the command thread, so the window answers its pings and closes at "
              "once whatever the device does (the waits: " + std::to_string(kPauseBeforeOpen.count()) +
              " ms before a candidate is opened, " + in_seconds(kIdentificationTimeout) +
              " for the identification (the version), " + in_seconds(kReplyTimeout) + " for the settings, " +
              in_seconds(kFirmwareReplyTimeout) +
              " for a firmware message).");
}

}  // namespace vek::bench
