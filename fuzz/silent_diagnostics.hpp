#pragma once
// The program's diagnostics (the worker logs every frame) are silenced in a fuzz run: the
// fuzzer reports on standard error, and millions of runs would bury its report.
#include <memory>
#include <string_view>

#include "base/diagnostics.hpp"

namespace vek::fuzz {

inline void silence_diagnostics() {
  class Silence final : public DiagnosticSink {
   public:
    void write(DiagnosticStream, LineSource, std::string_view) override {}
  };
  install_diagnostic_sink(std::make_shared<Silence>());
}

}  // namespace vek::fuzz
