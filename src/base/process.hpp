#pragma once

namespace vek {

// Makes the standard streams safe to write to whatever the program was started with:
// a pipe whose reader has gone must not kill it (SIGPIPE ignored, the write just fails),
// and a closed descriptor 0, 1 or 2 is reopened on /dev/null, so that no file the program
// opens later (a serial port) takes its number and receives the diagnostic lines.
void prepare_standard_streams();

// Ends the process at once with the status. Background threads are never joined and may
// still be running or logging; exiting without static destructors leaves them nothing
// torn down under their feet.
[[noreturn]] void end_process(int status);

}  // namespace vek
