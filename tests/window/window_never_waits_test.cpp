// The real page in the real window, its commands on the command thread as vek-config runs
// them, against simulated VEKs that leave a request unanswered: while the command waits,
// the window's thread keeps its pace (a GLib timer every 10 ms is never held up for long),
// and Close ends the wait at once.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

#include "commands/app_state.hpp"
#include "commands/command_thread.hpp"
#include "commands/page_calls.hpp"
#include "device/discovery.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/firmware_images.hpp"
#include "support/output_capture.hpp"
#include "support/page_harness.hpp"
#include "support/port_alias.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The page and its commands, as the host assembles them: the page's first "discover",
// sent while the window is being built, is left unanswered; the test leads the page on.
struct PageWithCommandThread {
  explicit PageWithCommandThread(PortLister ports) {
    state.list_ports = std::move(ports);
    commands = std::move(*CommandThread::start(state, page.window().cross_thread_handle()));
  }
  ~PageWithCommandThread() {
    commands->stop();
    if (state.device) {
      EXPECT_TRUE(stop_device_worker(*state.device));
    }
  }

  // Runs the window's loop until the condition holds.
  bool pump_until(const std::function<bool()>& condition) {
    return eventually([&] {
      page.pump(5ms);
      return condition();
    });
  }

  // The longest time between two ticks of a 10 ms GLib timer on the window's thread, over
  // the duration.
  Clock::duration longest_gap(std::chrono::milliseconds duration) {
    struct Ticks {
      Clock::time_point last = Clock::now();
      Clock::duration longest{};
    } ticks;
    const guint timer = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
          auto* t = static_cast<Ticks*>(data);
          const auto now = Clock::now();
          t->longest = std::max(t->longest, now - t->last);
          t->last = now;
          return G_SOURCE_CONTINUE;
        },
        &ticks);
    page.pump(duration);
    g_source_remove(timer);
    return std::max(ticks.longest, Clock::now() - ticks.last);
  }

  DiscardedOutput quiet{DiagnosticStream::output};
  AppState state;
  std::unique_ptr<CommandThread> commands;  // made once the page's window is there
  PageHarness page{[this](Window& window, std::string_view text) {
    if (commands) commands->dispatch(window, text);
  }};
};

struct Wait {
  const char* what;
  sim::SimConfig device;
  std::vector<std::uint8_t> waited_for;  // the request whose answer does not come
  std::chrono::milliseconds deadline;    // how long its wait would last
  // Leads the connected page to the request (none: reading the settings leads there).
  std::function<void(PageHarness&)> lead;
};

TEST(WindowNeverWaits, EachKindOfWaitLeavesTheWindowAtItsPaceAndEndsAtClose) {
  const TemporaryWorkingDirectory folder;
  write_image("firmware/wifi_vek.bin", 4000);
  const Wait waits[] = {
      {"searching, a silent device on the VEK's bridge",
       {.silent = true},
       {0x03, 0x00, 0x01},
       kIdentificationTimeout,
       {}},
      {"a VEK that never answers its settings",
       {.settings_answers_to_drop = INT_MAX},
       {0x03, 0x00, 0x48},
       kReplyTimeout,
       {}},
      {"a save that is not answered",
       {.acknowledge = false},
       {0x07, 0x00, 0x49, 0x01, 0x00, 0x01, 0x00},
       kReplyTimeout,
       [](PageHarness& page) { page.click("[data-action=write_settings]"); }},
      {"a firmware update that is not answered",
       {.acknowledge = false},
       {0x07, 0x00, 0x42, 0xa0, 0x0f, 0x00, 0x00},
       kFirmwareReplyTimeout,
       [](PageHarness& page) { page.eval("vek.update_firmware()"); }},
  };
  for (const Wait& wait : waits) {
    SCOPED_TRACE(wait.what);
    sim::SimulatedVek device(wait.device);
    const PortAlias port(device.port_path(), "waits");
    const bool searching = wait.device.silent;
    PageWithCommandThread f([&] {
      return searching ? std::vector<PortInfo>{{port.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}}
                       : std::vector<PortInfo>{};
    });
    if (searching) {
      f.page.eval("vek.discover()");
    } else {
      f.page.window().evaluate_script(page::discovered(port.name()));
      if (wait.lead) {
        ASSERT_TRUE(f.pump_until([&] { return f.page.eval("document.body.dataset.state") == "settings"; }));
        wait.lead(f.page);
      }
    }
    const auto asked = [&] {
      const auto frames = device.received_frames();
      return std::find(frames.begin(), frames.end(), wait.waited_for) != frames.end();
    };
    ASSERT_TRUE(f.pump_until(asked)) << "the request did not go out";
    const auto waiting_since = Clock::now();

    // The timer's pace over half a second that the wait fills, and the page answers
    // meanwhile. A window held by the wait would show a gap of the whole half second.
    EXPECT_LT(f.longest_gap(500ms), 200ms);
    EXPECT_EQ(f.page.eval("1 + 1"), "2");

    // Close, as the page sends it: the window goes, and the commands end before the wait
    // would have.
    f.page.window().evaluate_script("vek.close()");
    ASSERT_TRUE(f.pump_until([&] { return f.page.closed(); }));
    f.commands->stop();
    EXPECT_LT(Clock::now() - waiting_since, wait.deadline) << "the wait was waited out";
  }
}

}  // namespace
}  // namespace vek::test
