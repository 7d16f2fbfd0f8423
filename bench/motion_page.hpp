#pragma once
// Where the gun-motion reports end up: the window's thread running the page calls that the
// MotionForwarder posts. Each report's text carries the device's send time, so the page
// side can tell how long every report took.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "window/window.hpp"

namespace vek::bench {

// The report text the simulated device sends: its send time in microseconds of the
// system clock (which the page's engine, in another process, can read too) and the
// report's number, both at a fixed width so that every report has the same size.
std::string stamped_report_text(std::uint64_t index);
inline constexpr std::size_t kStampedReportSize = 27;  // "t=" 16 digits " n=" 6 digits

struct ShownReport {
  std::uint64_t index = 0;
  double sent_ms = 0;   // the device's send time, system clock
  double delay_ms = 0;  // from the device's send to the page call running
};

class MotionPage {
 public:
  virtual ~MotionPage() = default;
  virtual Window& window() = 0;
  // Plays the window's thread for the given time: posted work runs as it arrives.
  virtual void run_for(std::chrono::milliseconds duration) = 0;
  // The reports shown since the last call, in the order the page showed them.
  virtual std::vector<ShownReport> take_shown() = 0;
};

}  // namespace vek::bench
