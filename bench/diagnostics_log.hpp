#pragma once
// The device link and the handlers write their diagnostic lines on standard output, many
// per frame. While the benchmark runs they go to a log file (or nowhere) through a sink
// of their own, and the table goes to standard output.
#include <memory>
#include <string>

#include "base/diagnostics.hpp"
#include "base/unique_fd.hpp"

namespace vek::bench {

class DiagnosticsLog {
 public:
  // Throws std::system_error when the log cannot be opened. An empty path drops the lines.
  explicit DiagnosticsLog(const std::string& log_path);
  ~DiagnosticsLog();
  DiagnosticsLog(const DiagnosticsLog&) = delete;
  DiagnosticsLog& operator=(const DiagnosticsLog&) = delete;

  // The log file (or /dev/null), for the standard error of programs the benchmark starts.
  int fd() const { return file_.get(); }

 private:
  UniqueFd file_;
  std::shared_ptr<DiagnosticSink> previous_;
};

}  // namespace vek::bench
