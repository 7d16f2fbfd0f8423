#pragma once
// The benchmark's figures; each adds its rows to the report.
#include "bench_options.hpp"
#include "report.hpp"

namespace vek::bench {

// A firmware update through the three handlers, and through the real page.
void firmware_update_figure(const BenchOptions& options, Report& report);
void read_settings_figure(const BenchOptions& options, Report& report);
// The settings read on a noisy line: a stray byte, or noise that reads as a length, before
// each answer, beside a clean line.
void stray_byte_figure(const BenchOptions& options, Report& report);
void discovery_figure(const BenchOptions& options, Report& report);
// Gun-motion reports through the forwarder, to a display-less window's thread and to the
// real page.
void motion_figure(const BenchOptions& options, Report& report);
// Ten minutes of reports at the line's full rate into the real page: memory stays put and
// every report is shown in order. Not in the smoke run.
void soak_figure(const BenchOptions& options, Report& report);
// CPU that the worker of a connected, silent device uses.
void idle_worker_figure(const BenchOptions& options, Report& report);
// The real vek-config binary: start-up, idle CPU of its process tree, peak memory.
void program_figure(const BenchOptions& options, Report& report);
// The real vek-config searching, on the machine's own tty list and on fake ones of several
// sizes, beside a bare WebKitGTK window.
void searching_figure(const BenchOptions& options, Report& report);
// The VEK pulled out and plugged back in under another name: back to the settings, and
// the real program's CPU while the VEK is gone.
void replug_figure(const BenchOptions& options, Report& report);
// The window's answer to a window manager's ping while the real vek-config searches, reads,
// shows its settings and runs the motion test.
void ping_figure(const BenchOptions& options, Report& report);
// The real vek-config searching for a minute beside boards on the VEK's bridge that are no
// VEK: how often it opened each and what it wrote; and a VEK plugged in beside silent ones.
void neighbour_figure(const BenchOptions& options, Report& report);

}  // namespace vek::bench
