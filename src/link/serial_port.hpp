#pragma once
// The serial port as the device worker sees it. The worker is its only user; it never
// learns which platform port (or, in tests, which in-memory stand-in) is behind it.
// Errors are the system's errno values, or LinkError::timed_out for a read that received
// nothing within its time-out.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"
#include "link/link_error.hpp"

namespace vek {

// A read that receives nothing within this time fails with LinkError::timed_out.
inline constexpr std::chrono::milliseconds kPortReadTimeout{100};

// What ended a wait for input; both false means the time-out passed.
struct PortReadiness {
  bool port = false;
  bool extra = false;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // What the line has: waits up to kPortReadTimeout for the first byte, then takes what
  // has come, at most the buffer's size; at least one byte, otherwise LinkError::timed_out.
  virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;

  // Puts every byte on the line (short writes are continued), or reports why not.
  virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;

  // Waits until input is waiting on the port (when watch_port), extra_fd is readable (when
  // not -1), or the time-out passes. Consumes nothing from either.
  virtual Result<PortReadiness> wait_readable(int extra_fd, std::chrono::milliseconds timeout,
                                              bool watch_port = true) = 0;

  // The line's time, by which the frame reader tells a pause inside a frame: the steady
  // clock, or a port's own where it plays a line back without waiting (a time-out then
  // stands for the time it would have taken).
  virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

// Repeats reads until the buffer is full. Fails with the first failing read's error; the
// bytes read before it are lost to the caller.
Result<void> read_exact(SerialPort& port, std::span<std::uint8_t> buffer);

// Opens the named port read-write and exclusively at 115200 bit/s 8N1, raw, without flow
// control, with DTR and RTS let down at once after the open, however the rest ends. A port
// that another program holds fails with EBUSY, whether the kernel's exclusive mode or the
// other program's lock refused it; one this program still has open (a worker let go is
// closing it) with LinkError::port_closing, without being opened again; a file that is no
// terminal with ENOTTY.
Result<std::unique_ptr<SerialPort>> open_serial_port(const std::string& name);

}  // namespace vek
