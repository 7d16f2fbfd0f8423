// The VEK pulled out and plugged back in under another name, against the real page and
// host: how long from the new port appearing to the settings pane, beside the page's own
// fixed waits on that path. And the real vek-config's process tree while the VEK is gone.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "commands/app_state.hpp"
#include "commands/command_thread.hpp"
#include "device/discovery.hpp"
#include "fake_usb_serial_ports.hpp"
#include "figures.hpp"
#include "namespaced_program.hpp"
#include "page/page_timings.hpp"
#include "support/process_tree.hpp"
#include "support/page_harness.hpp"
#include "sim/simulated_vek.hpp"
#include "support/child_process.hpp"
#include "stats.hpp"
#include "support/device_stop.hpp"
#include "support/port_alias.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using Seconds = std::chrono::duration<double>;

// The page's fixed waits after the "discover" that finds the port: discovery's pause
// before it opens the port, then the page's 500 ms before "connect:" and 500 ms before
// "readsettings".
constexpr Milliseconds kFixedWaitsAfterDiscover =
    kPauseBeforeOpen + std::chrono::milliseconds(page_timing::connect_after_ms + page_timing::read_after_ms);

struct PluggedVek {
  explicit PluggedVek(int index)
      : sim(sim::SimConfig{.version = "VEK 2.1." + std::to_string(index), .wire_time = true}),
        alias(sim.port_path(), "replug" + std::to_string(index)) {}
  sim::SimulatedVek sim;
  test::PortAlias alias;
};

struct Replug {
  Milliseconds total;          // the port appearing to the settings call
  Milliseconds discover_wait;  // the port appearing to the page's next "discover"
};

// The host as the program runs it, its commands on the command thread, noting when
// "discover" arrives and when the settings are sent to the page (the "settings=" line the
// command writes as it sends them).
class TimedHost final : public DiagnosticSink {
 public:
  TimedHost() {
    state.list_ports = [this] {
      std::lock_guard lock(mutex_);
      return listed_;
    };
    state.vek_on_usb = [] { return false; };
  }
  ~TimedHost() override {
    commands_.reset();
    if (state.device) test::stop_device_worker(*state.device);
  }

  // Once the page's window is there; the page's first "discover" is asked again then.
  void start(Window& window, const std::shared_ptr<TimedHost>& self) {
    previous_ = install_diagnostic_sink(self);
    commands_ = std::move(*CommandThread::start(state, window.cross_thread_handle()));
    window.evaluate_script("vek.discover()");
  }
  void stop() {
    commands_.reset();
    install_diagnostic_sink(previous_);
  }

  void command(Window& window, std::string_view text) {
    if (!commands_) return;
    if (text == "discover") last_discover = Clock::now();
    commands_->dispatch(window, text);
  }
  void list(std::vector<PortInfo> ports) {
    std::lock_guard lock(mutex_);
    listed_ = std::move(ports);
  }
  std::optional<Clock::time_point> settings_shown() {
    std::lock_guard lock(mutex_);
    return settings_sent_;
  }
  void forget_settings_shown() {
    std::lock_guard lock(mutex_);
    settings_sent_.reset();
  }

  void write(DiagnosticStream stream, LineSource source, std::string_view line) override {
    if (line.starts_with("settings=")) {
      std::lock_guard lock(mutex_);
      settings_sent_ = Clock::now();
    }
    if (previous_) previous_->write(stream, source, line);
  }

  AppState state;
  std::optional<Clock::time_point> last_discover;

 private:
  std::mutex mutex_;
  std::vector<PortInfo> listed_;
  std::optional<Clock::time_point> settings_sent_;
  std::shared_ptr<DiagnosticSink> previous_;
  std::unique_ptr<CommandThread> commands_;
};

std::optional<Replug> replug_once(test::PageHarness& page, TimedHost& host, std::unique_ptr<PluggedVek>& plugged, int index) {
  // Out: the page goes back to searching.
  host.list({});
  plugged->sim.unplug();
  const auto gone_by = Clock::now() + std::chrono::seconds(10);
  while (page.eval("document.querySelector('.connecting').classList.contains('hidden')") != "false") {
    if (Clock::now() > gone_by) return std::nullopt;
    page.pump(std::chrono::milliseconds(20));
  }
  page.pump(std::chrono::milliseconds(700 + 97 * index % 400));  // any phase of the search
  plugged = std::make_unique<PluggedVek>(index);

  // In, under another name.
  host.forget_settings_shown();
  const auto appeared = Clock::now();
  host.list({PortInfo{plugged->alias.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}});
  host.last_discover.reset();
  std::optional<Clock::time_point> first_discover;
  const auto back_by = appeared + std::chrono::seconds(10);
  while (!host.settings_shown()) {
    if (Clock::now() > back_by) return std::nullopt;
    page.pump(std::chrono::milliseconds(2));
    if (!first_discover && host.last_discover) first_discover = host.last_discover;
  }
  if (!first_discover) return std::nullopt;
  return Replug{*host.settings_shown() - appeared, *first_discover - appeared};
}

// The real program: a VEK behind a fake USB port, then the port taken away as the kernel
// does on unplugging. The process tree's CPU while it searches for the VEK again.
std::optional<double> unplugged_program_share(const BenchOptions& options, Seconds idle, std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = "not running as root, so no fake USB port (it needs a private mount namespace)";
    return std::nullopt;
  }
  sim::SimulatedVek device(sim::SimConfig{.wire_time = true});
  std::optional<double> share;
  try {
    test::FakeUsbSerialPorts ports;
    test::ChildProcess program =
        test::start_with_one_usb_port(ports, device.port_path(), VEK_CONFIG_BINARY, options.diagnostics_fd);
    // The only port, named as the kernel names the first of its kind.
    const std::string port = "/dev/ttyUSB0";
    if (!program.wait_for_line("settings=", Clock::now() + std::chrono::seconds(30))) {
      why_not = "vek-config read no settings through the fake USB port within 30 s";
    } else {
      device.unplug();
      test::ChildProcess take_port_away = test::start_piped({"nsenter", "--target", std::to_string(program.pid()), "--mount", "--", "/bin/sh",
                                     "-c", ports.unplug_commands(port)},
                                    options.diagnostics_fd);
      if (!program.wait_for_line("Device on " + port + " is gone", Clock::now() + std::chrono::seconds(10))) {
        why_not = "vek-config did not notice the device going within 10 s";
      } else {
        program.drain_for(std::chrono::milliseconds(1000));
        const auto before = test::sample_process_tree(program.pid());
        const auto wall_before = Clock::now();
        program.drain_for(std::chrono::duration_cast<std::chrono::milliseconds>(idle));
        const auto after = test::sample_process_tree(program.pid());
        share = test::cpu_between(before, after) / Seconds(Clock::now() - wall_before);
      }
    }
  } catch (const std::exception& error) {
    why_not = std::string("the fake USB port could not be set up: ") + error.what();
  }
  return share;
}

}  // namespace

void replug_figure(const BenchOptions& options, Report& report) {
  const int repetitions = options.smoke ? 1 : 6;
  std::vector<double> overheads;
  std::vector<double> totals;
  std::vector<double> waits;
  try {
    const auto host = std::make_shared<TimedHost>();
    auto plugged = std::make_unique<PluggedVek>(0);
    host->list({PortInfo{plugged->alias.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}});
    // The page as it starts, going through its own steps to the settings.
    test::PageHarness page([&host](Window& window, std::string_view text) { host->command(window, text); });
    host->start(page.window(), host);
    const struct Stopped {
      TimedHost& host;
      ~Stopped() { host.stop(); }
    } stopped{*host};
    const auto first_by = Clock::now() + std::chrono::seconds(20);
    while (!host->settings_shown() && Clock::now() < first_by) page.pump(std::chrono::milliseconds(20));
    if (!host->settings_shown()) {
      report.fail("replug: the page never showed the first device's settings");
      return;
    }
    for (int i = 1; i <= repetitions; ++i) {
      const auto replug = replug_once(page, *host, plugged, i);
      if (!replug) {
        report.fail("replug: the page did not come back to the settings within 10 s (round " + std::to_string(i) + ")");
        return;
      }
      const Milliseconds fixed_waits = replug->discover_wait + kFixedWaitsAfterDiscover;
      totals.push_back(replug->total.count());
      waits.push_back(fixed_waits.count());
      overheads.push_back((replug->total - fixed_waits).count());
    }
  } catch (const std::exception& error) {
    report.fail(std::string("replug: ") + error.what());
    return;
  }
  const double worst = *std::max_element(overheads.begin(), overheads.end());
  report.add({.figure = "6. Replugged under another name, real page: port appearing to settings shown, ms "
                        "(median over " + std::to_string(repetitions) + "), beside the page's fixed waits",
              .measured = fixed(median(totals), 0) + " (waits " + fixed(median(waits), 0) + ")",
              .baseline = "",
              .target = "",
              .met = std::nullopt});
  report.add({.figure = "6. ... ms above those waits, median (worst)",
              .measured = fixed(median(overheads), 1) + " (" + fixed(worst, 1) + ")",
              .baseline = "",
              .target = "< 100 ms",
              .met = worst < 100.0});

  const Seconds idle(options.smoke ? 1.0 : 10.0);
  std::string why_not;
  const auto share = unplugged_program_share(options, idle, why_not);
  if (!share) {
    report.note("vek-config unplugged: " + why_not + ".");
    return;
  }
  report.add({.figure = "6. vek-config after the VEK was unplugged, whole process tree: CPU, % of one core over " +
                        fixed(idle.count(), 0) + " s",
              .measured = fixed(*share * 100.0, 2),
              .baseline = "",
              .target = "< 1 %",
              .met = *share < 0.01});
}

}  // namespace vek::bench
