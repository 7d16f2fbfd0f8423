#pragma once
// Pictures written by the demo, read back for a look at their pixels.
#include <optional>
#include <string>

#include "support/x11_client.hpp"

namespace vek::test {

std::optional<WindowImage> load_png(const std::string& path);

}  // namespace vek::test
