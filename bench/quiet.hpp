#pragma once
// Lets each figure start from a quiet machine, as far as the benchmark itself goes: the
// web processes of a page that was closed have ended, no thread of an earlier figure is
// still winding down, and the process tree has stopped using the processor.
#include <string>

namespace vek::bench {

// Waits (at most ten seconds) until this process has no child processes, its thread
// count has stopped changing and its tree used less than 2 % of a core over 300 ms.
// Returns what it waited for, for the report's notes; empty when all was quiet at once.
std::string wait_for_quiet();

}  // namespace vek::bench
