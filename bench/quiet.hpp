#pragma once
// Lets each figure start from a quiet machine, as far as the benchmark itself goes: no
// process of a page that was closed is still starting or ending, no thread of an earlier
// figure is still winding down, and the process tree has stopped using the processor.
#include <string>

namespace vek::bench {

// Waits (at most ten seconds) until, over 300 ms, this process's tree kept the same
// processes, its thread count stopped changing and the tree used less than 2 % of a core.
// Returns what it waited for, for the report's notes; empty when all was quiet at once.
std::string wait_for_quiet();

}  // namespace vek::bench
