#pragma once
// Bytes as the tests write them: frames, payloads and what a device received.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vek::test {

using Bytes = std::vector<std::uint8_t>;

// A text's bytes, as a payload carries them.
inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace vek::test
