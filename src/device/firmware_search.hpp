#pragma once
#include <optional>
#include <string>

namespace vek {

// The first entry of the folder "firmware" (relative to the working directory), in the
// order the platform lists it, whose name begins with "wifi_vek" and ends with ".bin".
// Prints the path it returns. None when the folder cannot be listed, a listing step
// fails, or no name matches.
std::optional<std::string> find_firmware_file();

}  // namespace vek
