#pragma once
// A pseudo-terminal pair standing in for a serial line: the host opens slave_path like a
// serial port, the test or the simulated device works on the master side.
#include <string>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace vek::sim {

struct PtyPair {
  UniqueFd master;  // non-blocking
  UniqueFd slave;   // open until the pair's user closes it (a device does: see port_watch)
  std::string slave_path;
  // Readable (non-blocking; read it empty) each time anyone opens or closes the slave side:
  // while nobody has it open, the master side only reports a hang-up, and this tells when
  // to listen again.
  UniqueFd port_watch;
};

// The slave is set raw with echo off before anyone else opens it, so nothing the host
// writes comes back to it. Fails when the system has no pseudo-terminal to give.
Result<PtyPair> open_pty_pair();

}  // namespace vek::sim
