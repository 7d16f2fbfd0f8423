// Closing the window again and again while threads run.
//
// The real binary: started and closed 50 times in a row, at different moments of its
// start-up. It finds no device here (the machine has none), so besides the web view's own
// threads only its search for the device runs, on the window's thread, every half second.
//
// In the test process: the real page with a connected simulated VEK streaming gun-motion
// reports, closed 50 times by the page's "close" or by the window manager, while the
// worker and the forwarder post into the window; then everything released as the entry
// releases it, the Device without a stop request.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <thread>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "sim/simulated_vek.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/output_capture.hpp"
#include "support/output_capture.hpp"
#include "support/page_harness.hpp"
#include "support/x11_client.hpp"
#include "window/gtk/webview_window.hpp"
#include "support/settings_json.hpp"
#include "support/window_thread_link.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

// 50 closes in a row, run as five tests of ten so that each stays well inside the test
// time limit on a slow (sanitizer) build.
constexpr int kBatches = 5;
constexpr int kClosesPerBatch = 10;

class RepeatedClose : public testing::TestWithParam<int> {
 protected:
  // The number of this close among all 50.
  static int close_number(int run) { return GetParam() * kClosesPerBatch + run; }
};

TEST_P(RepeatedClose, TheProgramClosedOverAndOverExitsWithStatusZeroEveryTime) {
  X11Client x11;
  for (int i = 0; i < kClosesPerBatch; ++i) {
    const int run = close_number(i);
    SCOPED_TRACE("close " + std::to_string(run));
    ChildOptions options;
    options.arguments = run % 2 == 0 ? std::vector<std::string>{} : std::vector<std::string>{"--motion"};
    options.standard_output = StandardOutput::kFile;
    options.output_file = std::string(VEK_TEST_ARTIFACTS) + "/repeated-close-stdout.txt";
    ChildProcess program(VEK_CONFIG_BINARY, options);
    const auto window = x11.wait_for_window(program.pid(), 30s);
    ASSERT_TRUE(window) << program.standard_error();
    // From at once (the page still loading) to well into the search.
    std::this_thread::sleep_for(std::chrono::milliseconds(run % 5 * 150));
    x11.request_close(*window);
    const auto status = program.wait(15s);
    ASSERT_TRUE(status) << "still running after the close";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << describe_status(*status) << "\n" << program.standard_error();
  }
}

TEST_P(RepeatedClose, ThePageClosedOverAndOverWhileTheDeviceStreamsEndsCleanlyEveryTime) {
  OutputCapture errors(DiagnosticStream::error);
  for (int i = 0; i < kClosesPerBatch; ++i) {
    const int run = close_number(i);
    SCOPED_TRACE("close " + std::to_string(run));
    sim::SimulatedVek sim({.motion_interval = 500us});
    std::weak_ptr<WindowPoster> handle;
    {
      DiscardedOutput quiet(DiagnosticStream::output);  // five frame lines per report
      auto state = std::make_unique<AppState>();
      PageHarness page([&state](Window& window, std::string_view text) {
        if (text != "discover") test::run_on_window_thread(window, *state, text);
      });
      test::run_on_window_thread(page.window(), *state, "connect:" + sim.port_path());
      ASSERT_TRUE(state->device);
      page.show_settings(settings_json(), sim.port_path());
      handle = page.window().cross_thread_handle();
      test::run_on_window_thread(page.window(), *state, "test_accel");
      // Reports are shown, and more are queued for the page, when the window goes.
      ASSERT_TRUE(eventually([&] {
        page.pump(5ms);
        return page.eval("document.querySelector('.motion').textContent.length > 0") == "true";
      }));
      page.pump(std::chrono::milliseconds(run % 4 * 10));
      if (run % 2 == 0) {
        page.click("[data-action=close]");
      } else {
        gtk_window_close(GTK_WINDOW(dynamic_cast<WebViewWindow&>(page.window()).gtk_window()));
      }
      ASSERT_TRUE(eventually([&] {
        page.pump(5ms);
        return page.closed();
      }));
      // As the entry ends: the window, then the AppState, its Device without a stop request.
    }
    // The released Device closed its request channel: the worker stops, closing the motion
    // channel, and the forwarder ends after it, its last posts refused.
    ASSERT_TRUE(eventually([&] { return handle.expired(); })) << "a thread outlived its work";
  }
  EXPECT_EQ(errors.text().find("command failed"), std::string::npos) << errors.text();
}

INSTANTIATE_TEST_SUITE_P(FiftyCloses, RepeatedClose, testing::Range(0, kBatches));

}  // namespace
}  // namespace vek::test
