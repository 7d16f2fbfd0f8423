#pragma once
// Handlers of the page's device commands, run by the command dispatcher on the command
// thread.
#include <chrono>
#include <string_view>

namespace vek {

class PageLink;
struct AppState;

void handle_discover(AppState& state, PageLink& link);
void handle_connect(AppState& state, PageLink& link, std::string_view port_name);
void handle_read_settings(AppState& state, PageLink& link);
void handle_write_settings(AppState& state, PageLink& link, std::string_view json);
void handle_test_accel(AppState& state, PageLink& link);
void handle_test_accel_stop(AppState& state, PageLink& link);
void handle_firmware_start_update(AppState& state, PageLink& link);
void handle_firmware_next(AppState& state, PageLink& link);
void handle_firmware_end(AppState& state, PageLink& link);
void handle_save_readings(AppState& state, PageLink& link);

// Completes the readings of a motion test that was stopped, and writes them where
// --readings says. Does nothing when no test waits to be completed.
void complete_readings(AppState& state, PageLink& link);
// The same once the window has gone, where --readings names a file: waits what is left
// of the stopped test's time for its reports to come in, and says only on standard output
// whether it was written. Without a file it does nothing, and waits for nothing.
void complete_readings_before_exit(AppState& state);

// The last step of "connect": hands the device's motion receiver, once, to a new
// MotionForwarder thread.
void start_motion_forwarder(AppState& state, PageLink& link);

// How long the program waits at its end for the stop of a running motion test to
// be written.
inline constexpr std::chrono::milliseconds kMotionStopBeforeExit{300};

// When the window closes while the motion test runs, the device would go on
// streaming into the next run: the stop goes out before the program ends. The test that
// was running, or that was stopped a moment ago, is completed with what arrived in the
// time its reports have to come in, and written where --readings says (standard output
// says so; there is no page to tell any more).
void end_motion_test_before_exit(AppState& state);

}  // namespace vek
