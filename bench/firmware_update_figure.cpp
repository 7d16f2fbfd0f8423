#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/command_thread.hpp"
#include "commands/handlers.hpp"
#include "device/discovery.hpp"
#include "figures.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "support/firmware_images.hpp"
#include "support/page_harness.hpp"
#include "support/port_alias.hpp"
#include "support/recording_page_link.hpp"
#include "support/temporary_working_directory.hpp"
#include "wire.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

struct Progress {
  std::uint32_t position = 0;
  std::uint32_t total = 0;
};

// The numbers of the last vek.firmware_progress call, as the page would receive them.
std::optional<Progress> last_progress(const std::vector<std::string>& scripts) {
  for (auto script = scripts.rbegin(); script != scripts.rend(); ++script) {
    Progress progress;
    if (std::sscanf(script->c_str(), "vek.firmware_progress(%" SCNu32 ", %" SCNu32 ", null)", &progress.position,
                    &progress.total) == 2) {
      return progress;
    }
  }
  return std::nullopt;
}

// The page's pacing without a display: after each progress report, "firmware_next" while
// the position is below the total, then "firmware_end". Returns the time from
// "firmware_start_update" to the end's reply.
std::optional<Seconds> update_through_handlers(AppState& state) {
  test::RecordingPageLink window;
  const auto started = Clock::now();
  handle_firmware_start_update(state, window);
  std::optional<std::uint32_t> reported;
  for (;;) {
    const auto progress = last_progress(window.scripts);
    if (!progress) return std::nullopt;  // an error reached the page instead
    window.scripts.clear();
    if (progress->position >= progress->total) break;
    // A position that stands still would have the page ask for the same chunk for ever.
    if (reported && progress->position <= *reported) return std::nullopt;
    reported = progress->position;
    handle_firmware_next(state, window);
  }
  handle_firmware_end(state, window);
  return Clock::now() - started;
}

// The whole update as a user starts it: the page, in its settings pane, has its (hidden)
// Update firmware button pressed, and from then on paces itself on the host's progress
// reports.
// The update ends when its end message has reached the device.
std::optional<Seconds> update_through_page(test::PageHarness& page, const sim::SimulatedVek& device) {
  const std::size_t before = page.commands().size();
  const int ends_before = device.firmware().end_count;
  const auto started = Clock::now();
  if (page.eval("document.querySelector('[data-action=firmware]').click(), 'started'") != "started") {
    return std::nullopt;
  }
  if (!page.wait_for_command("firmware_end", std::chrono::minutes(5), before)) return std::nullopt;
  for (const auto deadline = Clock::now() + std::chrono::seconds(20); device.firmware().end_count == ends_before;) {
    if (Clock::now() > deadline) return std::nullopt;
    page.pump(std::chrono::milliseconds(1));
  }
  return Clock::now() - started;
}

}  // namespace

void firmware_update_figure(const BenchOptions& options, Report& report) {
  const std::size_t size = options.smoke ? 8 * 1024 : 256 * 1024;
  const Seconds ceiling = wire_time(firmware_update_wire_bytes(size));
  test::TemporaryWorkingDirectory folder;
  const std::vector<std::uint8_t> image = test::write_image("firmware/wifi_vek_bench.bin", size);

  sim::SimulatedVek device(sim::SimConfig{.wire_time = true});
  AppState state;
  int updates = 0;
  // Each update is checked on the device's side: the whole image, and a digest that matches it.
  const auto ratio = [&](std::optional<Seconds> elapsed, const std::string& how) -> std::optional<double> {
    ++updates;
    const sim::SimFirmware received = device.firmware();
    if (!elapsed || received.end_count != updates || received.image != image || !received.digest_matches) {
      report.fail("firmware update " + how + ": the device did not receive the whole image with its digest");
      return std::nullopt;
    }
    return ceiling / *elapsed;
  };
  const auto reconnect = [&](WorkerOptions worker) {
    if (state.device) test::stop_device_worker(*state.device);
    state.device.reset();
    [[maybe_unused]] const auto connected = Device::connect(state.device, device.port_path(), worker);
  };
  const auto cell = [](std::optional<double> value) { return value ? fixed(*value, 3) : std::string("failed"); };

  reconnect({.early_wake = true});
  const auto early = ratio(update_through_handlers(state), "through the handlers");
  reconnect({.early_wake = false});
  const auto plain = ratio(update_through_handlers(state), "through the handlers, wake-up off");
  report.add({.figure = "1. Firmware " + std::to_string(size / 1024) +
                        " KiB, the three handlers with the page's pacing: payload rate / wire ceiling",
              .measured = cell(early),
              .baseline = cell(plain),
              .target = ">= 0.90",
              .met = early && *early >= 0.90});

  // The real page, reached as a user reaches it: discovery finds the VEK (already in the
  // slot, connected with the pacing under test), the page connects and reads the settings.
  std::optional<double> page_early, page_plain;
  try {
    const test::PortAlias port(device.port_path(), "bench-firmware");
    state.list_ports = [&] {
      return std::vector<PortInfo>{
          {.name = port.name(), .usb_attached = true, .vendor_id = USB_VENDOR_ID, .product_id = USB_PRODUCT_ID}};
    };
    reconnect({.early_wake = true});
    // The page's commands on the command thread, as the program runs them; its first
    // "discover", sent before the thread was there, is asked again.
    std::unique_ptr<CommandThread> commands;
    test::PageHarness page([&](Window& window, std::string_view text) {
      if (commands) commands->dispatch(window, text);
    });
    commands = std::move(*CommandThread::start(state, page.window().cross_thread_handle()));
    page.window().evaluate_script("vek.discover()");
    if (!page.wait_for_state("settings", std::chrono::seconds(20))) {
      report.fail("firmware update through the page: the page did not reach the settings");
    } else {
      page_early = ratio(update_through_page(page, device), "through the page");
      commands.reset();  // the state is this thread's again
      reconnect({.early_wake = false});
      commands = std::move(*CommandThread::start(state, page.window().cross_thread_handle()));
      page_plain = ratio(update_through_page(page, device), "through the page, wake-up off");
    }
    commands.reset();
  } catch (const std::exception& error) {
    report.fail(std::string("firmware update through the page: ") + error.what());
  }
  if (state.device) test::stop_device_worker(*state.device);
  report.add({.figure = "1. Firmware " + std::to_string(size / 1024) +
                        " KiB, real page in WebKitGTK (its Update firmware button): payload rate / wire ceiling",
              .measured = cell(page_early),
              .baseline = cell(page_plain),
              .target = ">= 0.90",
              .met = page_early && *page_early >= 0.90});
  report.note("Firmware: the wire ceiling counts every frame of the update, 1,027-byte chunk frames, the begin and "
              "end frames and the device's 4-byte acknowledgements, " +
              fixed(ceiling.count(), 2) + " s for this image; one chunk is in flight at a time.");
}

}  // namespace vek::bench
