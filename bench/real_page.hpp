#pragma once
// The real page in a real WebKitGTK window (under Xvfb when there is no display), on its
// settings pane with the accelerometer test's chart running. A report counts as shown
// when the page's own vek.gun_motion runs; the page measures the delay itself, against
// the send time in the report's text.
#include <memory>

#include "motion_page.hpp"
#include "support/page_harness.hpp"

namespace vek::bench {

class RealPage : public MotionPage {
 public:
  // Opens the window, waits for the page to load and wraps its vek.gun_motion so that the
  // page notes each report's number and delay. Throws std::runtime_error when it cannot.
  explicit RealPage(test::PageHarness::CommandHandler on_command = {});

  Window& window() override { return harness_.window(); }
  void run_for(std::chrono::milliseconds duration) override { harness_.pump(duration); }
  std::vector<ShownReport> take_shown() override;

  test::PageHarness& harness() { return harness_; }

 private:
  test::PageHarness harness_;
};

}  // namespace vek::bench
