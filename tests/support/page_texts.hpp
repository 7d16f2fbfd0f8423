#pragma once
// What the page shows, worded from the program's sentences as the page words it (in the
// tests' own process, in English).
#include <string>

#include "text/sentences.hpp"

namespace vek::test {

// The firmware pane's error line for one of the firmware errors' sentences.
inline std::string firmware_error_line(Sentence error) {
  return sentence(Sentence::firmware_error, {{"error", sentence(error)}});
}

}  // namespace vek::test
