#pragma once
// A pseudo-terminal pair standing in for a serial line: the host opens slave_path like a
// serial port, the test or the simulated device works on the master side.
#include <string>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace vek::sim {

struct PtyPair {
  UniqueFd master;      // non-blocking
  UniqueFd slave;       // kept open so the line survives the host closing and reopening it
  std::string slave_path;
};

// The slave is set raw with echo off before anyone else opens it, so nothing the host
// writes comes back to it. Fails when the system has no pseudo-terminal to give.
Result<PtyPair> open_pty_pair();

}  // namespace vek::sim
