#pragma once

namespace vek {

// How a DeviceWorker paces itself; chosen when the device is connected.
struct WorkerOptions {
  // Ends the wait for a frame header as soon as a request is queued, so the request goes
  // out at once instead of after up to one read time-out of idle reading. Off gives the
  // plain pacing of one read time-out per idle pass, which the benchmarks compare against.
  bool early_wake = true;
};

}  // namespace vek
