#pragma once
// A broken property stops the run the way a crash does, so libFuzzer saves the input
// that broke it and the message says which property it was.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vek::fuzz {

inline void require(bool holds, std::string_view property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()), property.data());
  std::abort();
}

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vek::fuzz
