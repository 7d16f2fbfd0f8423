#pragma once
// The lines vek-config writes on standard output, built from what the device sent, in the
// formats of the diagnostic log (hexadecimal in lower case, byte lists in brackets).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek::test {

using Lines = std::vector<std::string>;

// The worker's lines for one frame received from the device and handed on: length=,
// data=, message= and "Send message" (or "Send gun motion message" for identifier 0x41).
Lines received_frame_lines(std::uint8_t id, std::string_view payload);
Lines received_frame_lines(std::uint8_t id, const std::vector<std::uint8_t>& payload);

// The worker's line for a request it writes.
std::string written_request_line(std::uint8_t id);

// From the first "discover" that finds a VEK on `port` to the settings shown: discovery's
// lines, "port=", "Connect to ", the version and settings requests and "settings=".
Lines typical_run_lines(const std::string& port, const std::string& version, std::uint8_t firing_mode,
                        std::uint8_t wifi_mode);

// The program's lines with the one race between its threads settled: the worker writes the
// motion-test stop that follows a VEK's identification while the search ends, so its line
// may come just before or just after "port="; here it is always before.
Lines settled(Lines lines);

// Lines with any of these beginnings left out.
Lines without(const Lines& lines, std::initializer_list<std::string_view> beginnings);

// The lines side by side, for failure messages.
std::string describe(const Lines& lines);

}  // namespace vek::test
