#pragma once
// What a failed read of (or wait on) the serial port means for the worker. A USB serial
// port whose device was unplugged fails every read from then on, and its node may vanish;
// going on would only repeat the error for as long as the program runs and keep the old
// port open, so that the kernel gives the replugged device another name.
#include <system_error>

namespace vek {

enum class ReadFailure {
  idle,     // the read time-out: nothing arrived
  passing,  // may succeed on the next try (interrupted, nothing ready after all, or unknown)
  gone,     // the device has gone: the port will never work again
};

ReadFailure classify_read_failure(const std::error_code& error);

}  // namespace vek
